#pragma once

#include "platform/windowid.h"

#include <QByteArray>

#include <optional>

struct xcb_connection_t;

namespace Platform {

// A number a window of ours carries for other processes of ours, as a 32-bit CARDINAL property
// named `name` (the name is interned on first use). False when the server refused it.
bool setWindowNumber(xcb_connection_t* connection, WindowId window, const char* name,
                     quint32 value);

// The number property `name` of `window`; none when the window or the property is missing or
// not one CARDINAL.
std::optional<quint32> windowNumber(xcb_connection_t* connection, WindowId window,
                                    const char* name);

// The UTF-8 text property `name` of `window`; none when the window or the property is missing or
// not text.
std::optional<QByteArray> windowText(xcb_connection_t* connection, WindowId window,
                                     const char* name);

} // namespace Platform
