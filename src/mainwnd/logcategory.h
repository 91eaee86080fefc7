#pragma once

#include <QLoggingCategory>

// Diagnostics of the main window and the game window: corvalin.mainwnd (platform/debugsink.h says
// how they are written).
Q_DECLARE_LOGGING_CATEGORY(lcMainWnd)
