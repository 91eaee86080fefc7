#pragma once

#include <QLoggingCategory>

// Diagnostics of the X11 window system: corvalin.x11 (platform/debugsink.h says how they are
// written).
Q_DECLARE_LOGGING_CATEGORY(lcX11)
