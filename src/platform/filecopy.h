#pragma once

#include "platform/result.h"

#include <QString>

namespace Platform {

// Copies `source` over `target` the way replacing an installed program must be done: a target
// that some process is executing, or that is the running executable itself, is refused (ETXTBSY);
// otherwise the data goes to a temporary file beside the target, which is then renamed over it,
// so a crash or a full disk never leaves a half-written target. The copy gets the source's
// permission bits less group and other write and the set-id and sticky bits (0755 at most).
// The error's kind is the errno value of the step that failed.
Result<void> copyFileOver(const QString& source, const QString& target);

} // namespace Platform
