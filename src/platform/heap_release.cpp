#include "platform/heap_release.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__GLIBC__) && defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// glibc's thread heaps: each lies within a span of this size, aligned to it.
constexpr std::uintptr_t threadHeapSpan = std::uintptr_t(64) << 20;
}  // namespace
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

void* preferLargePagesForThreadHeap() {
#if defined(__GLIBC__) && defined(__linux__)
  // Larger than the per-thread cache's blocks, which may be another heap's,
  // and smaller than a block of a mapping of its own: a block of this thread's heap.
  void* probe = std::malloc(64 * 1024);
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  std::free(probe);  // only its address is used below
  const std::uintptr_t base = at & ~(threadHeapSpan - 1);
  const std::uintptr_t spanEnd = base + threadHeapSpan;
  // The heap is the writable mapping that holds the block, from the span's
  // start, and then the rest of the span, inaccessible (unless grown whole).
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return nullptr;
  std::uintptr_t writableEnd = 0, reservedEnd = 0;
  bool writableFound = false;
  char* line = nullptr;
  std::size_t room = 0;
  while (getline(&line, &room, maps) > 0) {
    unsigned long start = 0, end = 0, offset = 0, inode = 0;
    unsigned major = 0, minor = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%lx-%lx %4s %lx %x:%x %lu", &start, &end, perms, &offset, &major, &minor, &inode) != 7)
      continue;
    if (writableFound) {
      if (start == writableEnd && std::strcmp(perms, "---p") == 0 && inode == 0) reservedEnd = end;
      break;
    }
    if (at < start || at >= end) continue;
    if (std::strcmp(perms, "rw-p") != 0 || inode != 0 || start > base || end > spanEnd) break;
    writableEnd = end;
    writableFound = true;
  }
  std::free(line);
  std::fclose(maps);
  if (!writableFound) return nullptr;
  if (writableEnd == spanEnd) reservedEnd = spanEnd;  // made whole before, or grown to its end
  if (reservedEnd != spanEnd) return nullptr;
  if (reservedEnd > writableEnd &&
      mprotect(reinterpret_cast<void*>(writableEnd), reservedEnd - writableEnd, PROT_READ | PROT_WRITE) != 0)
    return nullptr;
  void* heap = reinterpret_cast<void*>(base);
  return madvise(heap, threadHeapSpan, MADV_HUGEPAGE) == 0 ? heap : nullptr;
#else
  return nullptr;
#endif
}

void endLargePages(void* heap) {
#if defined(__GLIBC__) && defined(__linux__)
  if (heap) (void)madvise(heap, threadHeapSpan, MADV_NOHUGEPAGE);
#else
  (void)heap;
#endif
}
