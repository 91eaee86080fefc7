#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace Platform {

// Sets the text property `name` of a native window of this process (its id as the toolkit gives
// it) to `text`, as UTF-8, for other processes to read; the property is replaced whole. Sent
// without waiting for the server. False when there is no window system to carry it.
bool setOwnWindowText(quintptr window, const char* name, const QByteArray& text);

} // namespace Platform
