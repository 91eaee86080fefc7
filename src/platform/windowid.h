#pragma once

#include <QtGlobal>

namespace Platform {

// A window system's id of a window, of this process or another. 0 names no window.
using WindowId = quint32;

} // namespace Platform
