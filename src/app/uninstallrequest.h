#pragma once

// The uninstall request: asks the player to confirm in the skinned message box; unless the box
// is cancelled, copies the running executable to the temporary uninstaller
// (APPDATA/cache/tervoxcorvaltmpu.exe) and starts that copy with the raw command line
// "-u <running executable>", which removes the installation while this process ends.
// Nothing is started when the copy fails, so a stale copy never runs in its place.
void requestUninstall();
