#include "platform/heap_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseFreedHeapMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void limitHeapArenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 8);
#endif
}
