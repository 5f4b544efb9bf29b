#include "FreedMemory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void MapLargeBlocksApart() {
#if defined(__GLIBC__)
    static std::once_flag set;
    // A fixed threshold also stops glibc from raising it (and the trim
    // threshold with it) each time a mapped block is freed.
    std::call_once(set, [] { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
#endif
}
