#pragma once

#include <QString>

// Fetches `url` and returns the answer's first 1023 bytes as local 8-bit text. Empty when the
// request fails in any way or the server answers with status 400 or above. Blocks the calling
// thread (which needs an application object) until the answer is in or 30 s have passed.
QString httpGetText(const QString& url);
