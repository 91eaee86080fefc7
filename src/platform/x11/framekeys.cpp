#include "platform/x11/framekeys.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace Platform {
namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The keysym the toolkit's key stands for; 0 for none. Letters are looked up by their lower-case
// symbol, the one a key gives without Shift.
xcb_keysym_t keysymOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key + 0x20);
    // Latin-1 capitals, but for the multiplication sign.
    if (key >= Qt::Key_Agrave && key <= Qt::Key_THORN && key != Qt::Key_multiply)
        return xcb_keysym_t(key + 0x20);
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backtab:
        return 0xfe20;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Pause:
        return 0xff13;
    case Qt::Key_Print:
        return 0xff61;
    case Qt::Key_SysReq:
        return 0xff15;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_Menu:
        return 0xff67;
    case Qt::Key_ScrollLock:
        return 0xff14;
    default:
        return 0;
    }
}

// The keyboard's symbols, as the server maps them.
class KeyboardMap
{
public:
    explicit KeyboardMap(xcb_connection_t* connection)
        : m_reply(nullptr, &std::free)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        m_first = setup->min_keycode;
        m_count = setup->max_keycode - setup->min_keycode + 1;
        m_reply.reset(xcb_get_keyboard_mapping_reply(
            connection,
            xcb_get_keyboard_mapping(connection, xcb_keycode_t(m_first), quint8(m_count)),
            nullptr));
        if (m_reply) {
            m_perKey = m_reply->keysyms_per_keycode;
            m_keysyms = xcb_get_keyboard_mapping_keysyms(m_reply.get());
            m_length = xcb_get_keyboard_mapping_keysyms_length(m_reply.get());
        }
    }

    struct Key
    {
        xcb_keycode_t code = 0;
        bool shifted = false; // the symbol is the key's second, the one Shift gives
    };

    // The first key giving `keysym`, column by column as Xlib looks it up.
    std::optional<Key> find(xcb_keysym_t keysym) const
    {
        for (int column = 0; column < m_perKey; ++column) {
            for (int key = 0; key < m_count; ++key) {
                const int at = key * m_perKey + column;
                if (at < m_length && m_keysyms[at] == keysym)
                    return Key{xcb_keycode_t(m_first + key), column == 1};
            }
        }
        return std::nullopt;
    }

    std::optional<xcb_keysym_t> symbolOf(xcb_keycode_t code) const
    {
        const int at = (code - m_first) * m_perKey;
        if (code < m_first || at >= m_length)
            return std::nullopt;
        return m_keysyms[at];
    }

private:
    Reply<xcb_get_keyboard_mapping_reply_t> m_reply;
    int m_first = 0;
    int m_count = 0;
    int m_perKey = 0;
    const xcb_keysym_t* m_keysyms = nullptr;
    int m_length = 0;
};

// Which of the server's modifier bits Alt, Meta (the toolkit's name for Super) and Num Lock are,
// from the keys the modifier map puts on them; the usual bits where the map names none.
struct ModifierBits
{
    quint16 alt = XCB_MOD_MASK_1;
    quint16 meta = XCB_MOD_MASK_4;
    quint16 numLock = XCB_MOD_MASK_2;
};

ModifierBits modifierBits(xcb_connection_t* connection, const KeyboardMap& keyboard)
{
    ModifierBits bits;
    const Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr),
        &std::free);
    if (!reply)
        return bits;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    std::optional<quint16> alt, meta, numLock;
    // Shift, Lock and Control come first; Mod1 to Mod5 after them.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto bit = quint16(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const std::optional<xcb_keysym_t> symbol =
                keyboard.symbolOf(codes[modifier * perModifier + i]);
            if (!symbol)
                continue;
            if (!alt && (*symbol == 0xffe9 || *symbol == 0xffea)) // Alt_L, Alt_R
                alt = bit;
            if (!meta && (*symbol == 0xffeb || *symbol == 0xffec)) // Super_L, Super_R
                meta = bit;
            if (!numLock && *symbol == 0xff7f) // Num_Lock
                numLock = bit;
        }
    }
    bits.alt = alt.value_or(bits.alt);
    bits.meta = meta.value_or(bits.meta);
    bits.numLock = numLock.value_or(bits.numLock);
    return bits;
}

} // namespace

void grabFrameKeys(xcb_connection_t* connection, WindowId frame, const QList<QKeyCombination>& keys)
{
    if (!connection || frame == 0)
        return;
    // Only this client's grabs on the frame go: the toolkit makes none of its own.
    xcb_ungrab_key(connection, XCB_GRAB_ANY, frame, XCB_MOD_MASK_ANY);
    const KeyboardMap keyboard(connection);
    const ModifierBits bits = modifierBits(connection, keyboard);
    const quint16 locks[] = {0, XCB_MOD_MASK_LOCK, bits.numLock,
                             quint16(XCB_MOD_MASK_LOCK | bits.numLock)};
    for (const QKeyCombination& key : keys) {
        const xcb_keysym_t symbol = keysymOf(key.key());
        const std::optional<KeyboardMap::Key> found =
            symbol != 0 ? keyboard.find(symbol) : std::nullopt;
        if (!found)
            continue;
        const Qt::KeyboardModifiers named = key.keyboardModifiers();
        quint16 modifiers = 0;
        if ((named & Qt::ShiftModifier) || found->shifted)
            modifiers |= XCB_MOD_MASK_SHIFT;
        if (named & Qt::ControlModifier)
            modifiers |= XCB_MOD_MASK_CONTROL;
        if (named & Qt::AltModifier)
            modifiers |= bits.alt;
        if (named & Qt::MetaModifier)
            modifiers |= bits.meta;
        for (const quint16 lock : locks)
            xcb_grab_key(connection, 1, frame, quint16(modifiers | lock), found->code,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    xcb_flush(connection);
}

} // namespace Platform
