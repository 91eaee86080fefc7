#pragma once

#include <QLoggingCategory>

// Diagnostics of the cache cleaning: corvalin.cache (platform/debugsink.h says how they are
// written).
Q_DECLARE_LOGGING_CATEGORY(lcCache)
