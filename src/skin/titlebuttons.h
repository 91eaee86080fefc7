#pragma once

#include "res/strings.h"
#include "skin/pictures.h"

// The main window's title buttons as the strip's pictures were drawn for them: each hangs from
// the strip's right edge (x = right edge - fromRight, y = kTop). In the order the buttons are
// made and their pictures loaded. The main window's title bar lays itself out from this table,
// and so do the tests that find a button by where it is.
namespace TitleButtons {

enum Id
{
    CloseButton,
    MaximizeButton,
    RestoreButton,
    MinimizeButton,
    ServerButton,
    BossKeyButton,
    FullScreenButton,
    RefreshButton,
    ClearCacheButton,
};

struct Button
{
    Id id;
    const char16_t* name;        // the button's object name
    QString (*accessibleName)(); // what it does, for assistive technology
    int normal, hover, pressed;
    QString (*tooltip)(); // null: none, or the key's tooltip below
    // The tooltip of a button whose key the player sets, given the key's name; null: none.
    QString (*keyTooltip)(const QString& key);
    int fromRight, width, height;
};

inline constexpr int kTop = 3;

inline constexpr Button kButtons[] = {
    {CloseButton, u"closeButton", Texts::closeButtonName, Pictures::CloseNormal,
     Pictures::CloseHover, Pictures::ClosePressed, nullptr, nullptr, 28, 28, 26},
    {MaximizeButton, u"maximizeButton", Texts::maximiseButtonName, Pictures::MaximiseNormal,
     Pictures::MaximiseHover, Pictures::MaximisePressed, nullptr, nullptr, 57, 28, 26},
    {RestoreButton, u"restoreButton", Texts::restoreButtonName, Pictures::RestoreNormal,
     Pictures::RestoreHover, Pictures::RestorePressed, nullptr, nullptr, 57, 28, 26},
    {MinimizeButton, u"minimizeButton", Texts::minimiseButtonName, Pictures::MinimiseNormal,
     Pictures::MinimiseHover, Pictures::MinimisePressed, nullptr, nullptr, 86, 28, 26},
    {ServerButton, u"serverButton", Texts::changeServerButtonName, Pictures::ServerNormal,
     Pictures::ServerHover, Pictures::ServerPressed, Texts::changeServerTip, nullptr, 522, 59, 24},
    {BossKeyButton, u"bossKeyButton", Texts::bossKeyButtonName, Pictures::BossKeyNormal,
     Pictures::BossKeyHover, Pictures::BossKeyPressed, nullptr, Texts::bossKeyTip, 294, 97, 24},
    {FullScreenButton, u"fullScreenButton", Texts::fullScreenButtonName, Pictures::FullScreenNormal,
     Pictures::FullScreenHover, Pictures::FullScreenPressed, nullptr, Texts::fullScreenTip, 192, 85,
     24},
    {RefreshButton, u"refreshButton", Texts::refreshButtonName, Pictures::RefreshNormal,
     Pictures::RefreshHover, Pictures::RefreshPressed, Texts::refreshTip, nullptr, 458, 78, 24},
    {ClearCacheButton, u"clearCacheButton", Texts::clearCacheButtonName, Pictures::ClearCacheNormal,
     Pictures::ClearCacheHover, Pictures::ClearCachePressed, Texts::clearCacheTip, nullptr, 384, 85,
     24},
};

// The entry of button `id`.
constexpr const Button& button(Id id)
{
    for (const Button& b : kButtons)
        if (b.id == id)
            return b;
    return kButtons[0];
}

} // namespace TitleButtons
