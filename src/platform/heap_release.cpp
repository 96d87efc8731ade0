#include "platform/heap_release.h"

#include <cstdlib>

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

void openHeapRoom(std::size_t bytes) {
#if defined(__GLIBC__)
  void* block = std::malloc(bytes);
  // The pair is not to be folded away: taking the block is the point.
  asm volatile("" : : "r"(block) : "memory");
  std::free(block);
#else
  (void)bytes;
#endif
}
