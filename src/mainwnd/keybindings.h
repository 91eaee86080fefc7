#pragma once

#include "settings/settings.h"

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The main window's keys. Refresh (F5) and the zoom keys are fixed; the boss key, the full-screen
// key and the screenshot key are the player's, named in the settings file in Qt's portable text
// ("Ctrl+Shift+A", "F9").
enum class HotKey : int
{
    Refresh,
    BossKey,
    FullScreen,
    Screenshot,
    ZoomIn,
    ZoomOut,
    ZoomReset,
};

class KeyBindings final
{
public:
    // The player's keys with their settings (each with its default).
    struct Choice
    {
        HotKey command;
        Settings::TextKey setting;
    };
    static constexpr std::array<Choice, 3> kChoices{{
        {HotKey::BossKey, Settings::kBossKey},
        {HotKey::FullScreen, Settings::kFullScreenKey},
        {HotKey::Screenshot, Settings::kScreenshotKey},
    }};

    // The defaults.
    KeyBindings();

    // The keys as named by `nameOf` (the setting's text for each choice). A name that does not
    // parse as one key, a bare key that would take the game's typing, or a key another command
    // already has falls back to that command's default, with a debug line saying so.
    static KeyBindings fromNames(const std::array<QString, kChoices.size()>& names);
    // The keys named in the settings file.
    static KeyBindings fromSettings();

    // The command `key` stands for, if any (the keypad flag does not count).
    std::optional<HotKey> commandOf(QKeyCombination key) const;
    // The key of one of the player's commands.
    QKeyCombination keyOf(HotKey command) const;
    // Its name as the title buttons and the tray name it: Qt's portable text, the settings file's
    // own spelling ("F10", "Ctrl+Shift+A"), whatever the player's case or spaces were there.
    QString nameOf(HotKey command) const;
    // What a frame takes from a game window inside it: F5 and the player's keys. The zoom keys
    // stay with the game window, whose page they would not zoom.
    QList<QKeyCombination> frameKeys() const;

    // Why a name cannot be a key: empty when it can.
    static QString rejection(const QString& name, QKeyCombination* key = nullptr);

private:
    std::array<QKeyCombination, kChoices.size()> m_keys;
};
