/*
 * Turns the key names in the player's settings into key combinations and answers which command a
 * pressed key stands for. fromSettings() gathers the names, fromNames() passes them through
 * rejection() and settles clashes, and the result sits in m_keys, where slot i belongs to
 * kChoices[i]. HotKeys then asks commandOf() about key events, and there the fixed keys are tried
 * before the player's.
 */
#include "mainwnd/keybindings.h"

#include "mainwnd/logcategory.h"
#include "settings/settings.h"

#include <QKeySequence>

namespace {

// Shift is not among them, since Shift with a letter still types: "Shift+A" counts as bare in
// rejection() and is refused.
constexpr Qt::KeyboardModifiers kCommandModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// For the built-in defaults only: it takes the first key without checking that there is one, so a
// player's name has to go through rejection() instead.
QKeyCombination parse(const QString& name)
{
    return QKeySequence::fromString(name, QKeySequence::PortableText)[0];
}

QKeyCombination withoutKeypad(QKeyCombination key)
{
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
}

// Ctrl with "=" or "+" (with or without the Shift that "+" needs on many layouts), "-" and "0".
std::optional<HotKey> zoomCommandOf(QKeyCombination key)
{
    // Only Shift is forgiven: Ctrl+Shift+"=" zooms in, Ctrl+Alt+"=" does not.
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::ShiftModifier;
    if (modifiers != Qt::ControlModifier)
        return std::nullopt;
    switch (key.key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return HotKey::ZoomIn;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return HotKey::ZoomOut;
    case Qt::Key_0:
    case Qt::Key_ParenRight:
        return HotKey::ZoomReset;
    default:
        return std::nullopt;
    }
}

std::optional<HotKey> fixedCommandOf(QKeyCombination key)
{
    // The comparison includes the modifiers, so Ctrl+F5 is not a refresh and stays free for the
    // player.
    if (key == QKeyCombination(Qt::Key_F5))
        return HotKey::Refresh;
    return zoomCommandOf(key);
}

} // namespace

KeyBindings::KeyBindings()
{
    for (std::size_t i = 0; i < kChoices.size(); ++i)
        m_keys[i] = parse(kChoices[i].setting.entry.byDefault.toString());
}

// `key` is written only when the result is empty; with a reason returned it keeps its old value.
QString KeyBindings::rejection(const QString& name, QKeyCombination* key)
{
    const QKeySequence sequence =
        QKeySequence::fromString(name.trimmed(), QKeySequence::PortableText);
    // An empty name has a count of 0 and "Ctrl+K, Ctrl+C" a count of 2, so both stop here.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown || sequence[0].key() == 0)
        return QStringLiteral("not one key");
    const QKeyCombination combination = withoutKeypad(sequence[0]);
    const int code = combination.key();
    const bool bare = !(combination.keyboardModifiers() & kCommandModifiers);
    // Without Ctrl, Alt or Meta a key that types a character, moves in the game or confirms
    // belongs to the page.
    const bool typing = (code >= Qt::Key_Space && code <= Qt::Key_ydiaeresis) ||
                        (code >= Qt::Key_Left && code <= Qt::Key_Down) || code == Qt::Key_Return ||
                        code == Qt::Key_Enter || code == Qt::Key_Escape || code == Qt::Key_Tab ||
                        code == Qt::Key_Backtab || code == Qt::Key_Backspace;
    if (bare && typing)
        return QStringLiteral("a key the game types with");
    // commandOf() tries the fixed keys first, so a player's command on "Ctrl+0" would never be
    // reached.
    if (fixedCommandOf(combination))
        return QStringLiteral("a key the client keeps for itself");
    if (key)
        *key = combination;
    return {};
}

KeyBindings KeyBindings::fromNames(const std::array<QString, kChoices.size()>& names)
{
    KeyBindings bindings;
    // True while a slot holds the player's own key. The slots start with the defaults, so a
    // refused name needs no assignment.
    std::array<bool, kChoices.size()> chosen{};
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        QKeyCombination key;
        const QString why = rejection(names[i], &key);
        if (why.isEmpty()) {
            bindings.m_keys[i] = key;
            chosen[i] = true;
            continue;
        }
        qCWarning(lcMainWnd).noquote()
            << QStringLiteral("key setting %1=%2: %3, %4 instead")
                   .arg(kChoices[i].setting.entry.key.toString(), names[i], why,
                        kChoices[i].setting.entry.byDefault.toString());
    }
    // Of two commands that share a key, the later one chosen goes back to its default; that can
    // meet another command's key, so again until no key is shared. (The defaults differ, so one of
    // the two was chosen.)
    for (bool changed = true; changed;) {
        // Each pass resets at most one slot and clears its flag, which bounds the passes as long
        // as the defaults differ.
        changed = false;
        for (std::size_t j = 1; j < kChoices.size() && !changed; ++j) {
            for (std::size_t i = 0; i < j && !changed; ++i) {
                if (bindings.m_keys[i] != bindings.m_keys[j])
                    continue;
                // If the boss key and the full-screen key both name the full-screen default, the
                // first pass resets full screen (j = 1): same key, but chosen[1] is now false. The
                // second pass meets the clash again and resets the boss key (i = 0).
                const std::size_t back = chosen[j] ? j : i;
                const std::size_t other = back == j ? i : j;
                qCWarning(lcMainWnd).noquote()
                    << QStringLiteral("key setting %1=%2: the key of %3 too, %4 instead")
                           .arg(kChoices[back].setting.entry.key.toString(), names[back],
                                kChoices[other].setting.entry.key.toString(),
                                kChoices[back].setting.entry.byDefault.toString());
                bindings.m_keys[back] = parse(kChoices[back].setting.entry.byDefault.toString());
                chosen[back] = false;
                changed = true;
            }
        }
    }
    return bindings;
}

KeyBindings KeyBindings::fromSettings()
{
    // fromNames() matches names to commands by index alone, so the order must be that of kChoices.
    std::array<QString, kChoices.size()> names;
    for (std::size_t i = 0; i < kChoices.size(); ++i)
        names[i] = Settings::text(kChoices[i].setting);
    return fromNames(names);
}

std::optional<HotKey> KeyBindings::commandOf(QKeyCombination key) const
{
    key = withoutKeypad(key);
    if (const auto fixed = fixedCommandOf(key))
        return fixed;
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        if (m_keys[i] == key)
            return kChoices[i].command;
    }
    return std::nullopt;
}

QKeyCombination KeyBindings::keyOf(HotKey command) const
{
    // Refresh and the zoom commands are not in kChoices, so they get the default-built
    // combination, not their real key.
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        if (kChoices[i].command == command)
            return m_keys[i];
    }
    return {};
}

QString KeyBindings::nameOf(HotKey command) const
{
    return QKeySequence(keyOf(command)).toString(QKeySequence::PortableText);
}

QList<QKeyCombination> KeyBindings::frameKeys() const
{
    // The list is a copy: a holder has to fetch it again after the bindings change.
    QList<QKeyCombination> keys{QKeyCombination(Qt::Key_F5)};
    for (const QKeyCombination& key : m_keys)
        keys.append(key);
    return keys;
}
