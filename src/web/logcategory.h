#pragma once

#include <QLoggingCategory>

// Diagnostics of the browser pages: corvalin.web (platform/debugsink.h says how they are written).
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
