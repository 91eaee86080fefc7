#include "web/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcWeb, "corvalin.web", QtWarningMsg)
