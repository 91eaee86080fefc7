#pragma once

#include "res/strings.h"
#include "skin/pictures.h"

// The main window's title buttons as the strip's pictures were drawn for them: each hangs from
// the strip's right edge (x = right edge - fromRight, y = kTop). In the order the buttons are
// made and their pictures loaded. The main window's title bar lays itself out from this table,
// and so do the tests that find a button by where it is.
namespace TitleButtons {

struct Button
{
    int control;          // the control number, kept on the button as its "controlId" property
    const char16_t* name; // the button's object name
    int normal, hover, pressed;
    QString (*tooltip)(); // null: none
    int fromRight, width, height;
};

inline constexpr int kTop = 3;

inline constexpr Button kButtons[] = {
    {1001, u"closeButton", Pictures::CloseNormal, Pictures::CloseHover, Pictures::ClosePressed,
     nullptr, 28, 28, 26},
    {1008, u"maximizeButton", Pictures::MaximiseNormal, Pictures::MaximiseHover,
     Pictures::MaximisePressed, nullptr, 57, 28, 26},
    {1002, u"restoreButton", Pictures::RestoreNormal, Pictures::RestoreHover,
     Pictures::RestorePressed, nullptr, 57, 28, 26},
    {1003, u"minimizeButton", Pictures::MinimiseNormal, Pictures::MinimiseHover,
     Pictures::MinimisePressed, nullptr, 86, 28, 26},
    {1007, u"serverButton", Pictures::ServerNormal, Pictures::ServerHover, Pictures::ServerPressed,
     Texts::changeServerTip, 522, 59, 24},
    {1005, u"bossKeyButton", Pictures::BossKeyNormal, Pictures::BossKeyHover,
     Pictures::BossKeyPressed, Texts::bossKeyTip, 294, 97, 24},
    {1004, u"fullScreenButton", Pictures::FullScreenNormal, Pictures::FullScreenHover,
     Pictures::FullScreenPressed, Texts::fullScreenTip, 192, 85, 24},
    {1021, u"refreshButton", Pictures::RefreshNormal, Pictures::RefreshHover,
     Pictures::RefreshPressed, Texts::refreshTip, 458, 78, 24},
    {1030, u"clearCacheButton", Pictures::ClearCacheNormal, Pictures::ClearCacheHover,
     Pictures::ClearCachePressed, Texts::clearCacheTip, 384, 85, 24},
};

// The button with control number `control`; the close button's entry for a number not in the
// table.
constexpr const Button& button(int control)
{
    for (const Button& b : kButtons)
        if (b.control == control)
            return b;
    return kButtons[0];
}

} // namespace TitleButtons
