#include "platform/x11/framekeys.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace Platform {
namespace {

// The keysyms of F5, F10 and F11.
constexpr xcb_keysym_t kFrameKeys[] = {0xffc2, 0xffc7, 0xffc8};
// Without modifiers, with Caps Lock, with Num Lock (Mod2), with both.
constexpr quint16 kModifierCombos[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                       XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// The first key code giving `keysym`, column by column as Xlib looks it up; 0 for none.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), quint8(count)),
            nullptr),
        &std::free);
    if (!reply)
        return 0;
    const int perKey = reply->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    for (int column = 0; column < perKey; ++column) {
        for (int key = 0; key < count; ++key) {
            const int at = key * perKey + column;
            if (at < length && keysyms[at] == keysym)
                return xcb_keycode_t(first + key);
        }
    }
    return 0;
}

} // namespace

void grabFrameKeys(xcb_connection_t* connection, WindowId frame, bool grab)
{
    if (!connection || frame == 0)
        return;
    for (const xcb_keysym_t keysym : kFrameKeys) {
        const xcb_keycode_t keycode = keycodeOf(connection, keysym);
        if (keycode == 0)
            continue;
        for (const quint16 modifiers : kModifierCombos) {
            if (grab)
                xcb_grab_key(connection, 1, frame, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
            else
                xcb_ungrab_key(connection, keycode, frame, modifiers);
        }
    }
    xcb_flush(connection);
}

} // namespace Platform
