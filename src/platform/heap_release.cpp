#include "platform/heap_release.h"

#include <algorithm>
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
  mallopt(M_ARENA_MAX, 5);
#endif
}

void padHeapTop() {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

void openHeapRoom(std::size_t bytes) {
#if defined(__GLIBC__)
  // In pieces below malloc's threshold for a mapping of their own (128 KiB):
  // a mapped block would go back to the system when freed, room and all.
  constexpr std::size_t piece = 112 * 1024;
  constexpr int mostPieces = 32;
  static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  void* blocks[mostPieces];
  int taken = 0;
  for (std::size_t opened = 0; opened < bytes && taken < mostPieces; opened += piece) {
    const std::size_t size = std::min(piece, bytes - opened);
    void* block = std::malloc(size);
    // Not to be folded away: taking the block is the point.
    asm volatile("" : : "r"(block) : "memory");
    if (!block) break;
    blocks[taken++] = block;
#if defined(MADV_POPULATE_WRITE)
    // The whole pages inside the block, made now: what comes next fills them.
    // A system without the call (before Linux 5.14) refuses it, and they are
    // made as they are first written, as before.
    const auto first = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const auto end = (std::uintptr_t(block) + size) & ~(page - 1);
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
  }
  // The last first, so that each joins the free room above it.
  while (taken > 0) std::free(blocks[--taken]);
#else
  (void)bytes;
#endif
}
