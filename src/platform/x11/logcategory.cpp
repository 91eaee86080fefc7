#include "platform/x11/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcX11, "corvalin.x11", QtWarningMsg)
