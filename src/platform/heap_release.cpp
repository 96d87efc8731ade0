#include "platform/heap_release.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void releaseFreedHeapMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void limitHeapArenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 3);
#endif
}

void padHeapTop() {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

void openHeapRoom(std::size_t bytes) {
#if defined(__GLIBC__)
  void* block = std::malloc(bytes);
  // The pair is not to be folded away: taking the block is the point.
  asm volatile("" : : "r"(block) : "memory");
#if defined(MADV_POPULATE_WRITE)
  // The whole pages inside the block, made now: what comes next fills them.
  // A system without the call (before Linux 5.14) refuses it, and they are
  // made as they are first written, as before.
  if (block) {
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const auto end = (std::uintptr_t(block) + bytes) & ~(page - 1);
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  }
#endif
  std::free(block);
#else
  (void)bytes;
#endif
}
