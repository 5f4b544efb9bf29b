#include "platform/FreedMemory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void PrepareMemoryReturn() {
#if defined(__GLIBC__)
    static std::once_flag set;
    std::call_once(set, [] {
        // A fixed threshold also stops glibc from raising it (and the trim
        // threshold with it) each time a mapped block is freed.
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
        mallopt(M_ARENA_MAX, 2);
    });
#endif
}
