#include "install/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcInstall, "corvalin.install", QtWarningMsg)
