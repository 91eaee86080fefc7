#include "update/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcUpdate, "corvalin.update", QtWarningMsg)
