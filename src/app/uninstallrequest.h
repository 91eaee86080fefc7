#pragma once

#include "skin/skinmessagebox.h"

// The uninstall request: asks the player to confirm (through `asker`, the skinned message box by
// default); unless the answer is Cancel, copies the running executable to the temporary uninstaller
// (APPDATA/cache/tervoxcorvaltmpu.exe) and starts that copy with the raw command line
// "-u <running executable>", which removes the installation while this process ends.
// Nothing is started when the copy fails, so a stale copy never runs in its place.
void requestUninstall(const Asker& asker = skinBoxAsker());
