#pragma once

#include <QLoggingCategory>

// Diagnostics of the launcher and its login browser: corvalin.login (platform/debugsink.h says how
// they are written).
Q_DECLARE_LOGGING_CATEGORY(lcLogin)
