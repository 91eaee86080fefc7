/*
 * Reads and writes window properties: one 32-bit number, or a string of bytes. A call first turns
 * the property's name into an atom through a shared cache, then talks to the server over the
 * connection it was given; setOwnWindowText() takes the toolkit's instead. The readers and
 * setWindowNumber() wait for the server's answer, while setOwnWindowText() only hands its request
 * on, so its true promises less.
 */
#include "platform/x11/windowproperty.h"

#include "platform/windowtext.h"
#include "platform/x11/connection.h"

#include <QByteArray>
#include <QHash>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

// Interned once per name: game windows read the property at each change of it. (The process
// talks to one X server.)
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    static QHash<QByteArray, xcb_atom_t> interned;
    const QByteArray key(name);
    if (const auto it = interned.constFind(key); it != interned.cend())
        return it.value();
    // The 0 lets the server create a name it has not seen, so a missing atom means that the
    // request failed, not that the name is unknown.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    // A failure is not remembered: the next call with this name asks again.
    if (result != XCB_ATOM_NONE)
        interned.insert(key, result);
    return result;
}

// Longer texts are read in pieces of this many 32-bit units.
constexpr std::uint32_t kTextChunk = 4096;

} // namespace

bool setWindowNumber(xcb_connection_t* connection, WindowId window, const char* name, quint32 value)
{
    if (!connection || window == 0)
        return false;
    const xcb_atom_t property = atom(connection, name);
    if (property == XCB_ATOM_NONE)
        return false;
    // The checked form waits for the verdict, so an error for a window that has gone is returned
    // here and does not turn up later among the connection's events.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, property,
                                                XCB_ATOM_CARDINAL, 32, 1, &value));
    std::free(error);
    return error == nullptr;
}

std::optional<quint32> windowNumber(xcb_connection_t* connection, WindowId window, const char* name)
{
    if (!connection || window == 0)
        return std::nullopt;
    const xcb_atom_t property = atom(connection, name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<quint32> value;
    // A missing property also brings a reply, with type none, and one of another type comes
    // without its bytes, so the reply alone proves nothing.
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 4) {
        quint32 number = 0;
        std::memcpy(&number, xcb_get_property_value(reply), sizeof number);
        value = number;
    }
    std::free(reply);
    return value;
}

bool setOwnWindowText(quintptr window, const char* name, const QByteArray& text)
{
    xcb_connection_t* connection = toolkitConnection();
    if (!connection || window == 0)
        return false;
    const xcb_atom_t property = atom(connection, name);
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return false;
    // Format 8 makes the length a count of bytes. The request is unchecked: a refusal by the
    // server does not show in the result.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), property, utf8, 8,
                        std::uint32_t(text.size()), text.constData());
    xcb_flush(connection);
    return true;
}

std::optional<QByteArray> windowText(xcb_connection_t* connection, WindowId window,
                                     const char* name)
{
    if (!connection || window == 0)
        return std::nullopt;
    const xcb_atom_t property = atom(connection, name);
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    QByteArray text;
    // The request counts in 32-bit units, the reply in bytes. Of 20000 bytes the first piece
    // brings 16384 and leaves 3616; the offset becomes 16384 / 4 = 4096, and the second piece ends
    // the loop.
    for (std::uint32_t offset = 0;;) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, offset, kTextChunk),
                                   nullptr);
        // Any type with 8-bit items passes. A property deleted between two pieces ends here and
        // the pieces gathered so far are dropped; an empty one passes and gives an empty text.
        if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) {
            std::free(reply);
            return std::nullopt;
        }
        const int length = xcb_get_property_value_length(reply);
        text.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
        const bool more = reply->bytes_after > 0;
        std::free(reply);
        if (!more)
            return text;
        offset += std::uint32_t(length) / 4;
    }
}

} // namespace Platform
