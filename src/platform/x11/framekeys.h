#pragma once

#include "platform/windowid.h"

#include <QKeyCombination>
#include <QList>

struct xcb_connection_t;

namespace Platform {

// X gives a key to the window under the pointer inside the focused window, so over a game window
// of another process the frame's keys would go to the game page. A passive grab on the frame takes
// exactly `keys` (each with its own modifiers, in the toolkit's names) from its whole window tree
// while it has the focus, and only then: other programs keep their keys; the frame's own windows
// still get them as before (owner events). Caps Lock and Num Lock do not keep them from arriving.
// The frame's earlier grabs go first; no keys releases them all. A key the keyboard cannot type
// is left out. `connection` must be the toolkit's, which is where the grabbed keys arrive.
void grabFrameKeys(xcb_connection_t* connection, WindowId frame,
                   const QList<QKeyCombination>& keys);

} // namespace Platform
