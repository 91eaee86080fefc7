#include "login/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcLogin, "corvalin.login", QtWarningMsg)
