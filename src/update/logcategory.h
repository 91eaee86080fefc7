#pragma once

#include <QLoggingCategory>

// Diagnostics of the version check and the update hand-over: corvalin.update (platform/debugsink.h
// says how they are written).
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
