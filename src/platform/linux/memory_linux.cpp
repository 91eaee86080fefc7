#include "platform/memory.h"

#include <malloc.h>

namespace Platform {

bool releaseFreedMemory()
{
#if defined(__GLIBC__)
    return ::malloc_trim(0) != 0;
#else
    return false;
#endif
}

} // namespace Platform
