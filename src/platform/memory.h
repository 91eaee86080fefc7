#pragma once

namespace Platform {

// Gives the heap's free pages back to the system. The allocator keeps memory freed in the middle
// of its heap, so what a finished phase of the program used (the launcher, its pictures and its
// page) would otherwise stay counted against the process for as long as it runs. Costs a walk of
// the heap (milliseconds); call it after such a phase, not on a hot path. True when anything was
// released.
bool releaseFreedMemory();

} // namespace Platform
