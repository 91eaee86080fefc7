#include "app/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcApp, "corvalin.app", QtWarningMsg)
