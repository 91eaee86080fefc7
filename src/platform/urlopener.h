#pragma once

#include <QString>

namespace Platform {

// Hands a web address to the user's default browser through the desktop's URL opener
// (xdg-open; $CORVALIN_URL_OPENER names another program). Only absolute http and https addresses
// with a host are passed on, as the opener's single argument, without a shell; every other
// address is refused. True when the opener was started.
bool openUrlExternally(const QString& url);

// Whether openUrlExternally would pass `url` on.
bool isExternallyOpenable(const QString& url);

} // namespace Platform
