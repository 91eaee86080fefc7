#include "platform/x11/windowproperty.h"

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
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (result != XCB_ATOM_NONE)
        interned.insert(key, result);
    return result;
}

} // namespace

bool setWindowNumber(xcb_connection_t* connection, WindowId window, const char* name, quint32 value)
{
    if (!connection || window == 0)
        return false;
    const xcb_atom_t property = atom(connection, name);
    if (property == XCB_ATOM_NONE)
        return false;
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
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 4) {
        quint32 number = 0;
        std::memcpy(&number, xcb_get_property_value(reply), sizeof number);
        value = number;
    }
    std::free(reply);
    return value;
}

} // namespace Platform
