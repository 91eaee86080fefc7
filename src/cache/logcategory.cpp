#include "cache/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcCache, "corvalin.cache", QtWarningMsg)
