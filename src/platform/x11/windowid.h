#pragma once

#include <QtGlobal>

namespace Platform {

// A window handle: an X11 window id, of this process or another. 0 names no window.
using WindowId = quint32;

} // namespace Platform
