#pragma once

#include "web/pagedialogs.h"

class QWidget;

// The game page's questions in the client's skinned box over the window of `view` (the main
// window's or the game window's): titled Texts::pageDialogTitle(), never with the page's address;
// an alert with OK alone, a confirm with OK and Cancel, the question before the page is left in
// the client's own words (Texts::confirmLeavePage()), a prompt with the input line. The box is
// named kObjectName, which is also its WM_WINDOW_ROLE. It is modal for its owner window only, so
// the tray icon and every other window keep their input, and the owner's keys still arrive
// through it (HotKeys); it hides with its owner (the boss key, the tray) and comes back with it.
PageDialogs::Asker pageDialogAsker(QWidget* view);

namespace PageDialogBox {
inline constexpr char kObjectName[] = "pageDialog";
}
