#pragma once

#include <QLoggingCategory>

// Diagnostics of the roles and the start: corvalin.app (platform/debugsink.h says how they are
// written).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
