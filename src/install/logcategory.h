#pragma once

#include <QLoggingCategory>

// Diagnostics of the installation: corvalin.install (platform/debugsink.h says how they are
// written).
Q_DECLARE_LOGGING_CATEGORY(lcInstall)
