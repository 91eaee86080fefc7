#pragma once

#include <QtGlobal>

namespace Platform {

// An X11 window id, of a window of this process or another. 0 names no window.
using WindowId = quint32;

} // namespace Platform
