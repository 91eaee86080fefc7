#include "mainwnd/logcategory.h"

// Debug messages off until a rule turns them on.
Q_LOGGING_CATEGORY(lcMainWnd, "corvalin.mainwnd", QtWarningMsg)
