// Preloaded into the compiler by the build (see CMakeLists.txt): asks the kernel
// for transparent huge pages on the compiler's large anonymous mappings.
//
// GCC's collected heap grows in mappings of 2 MiB and more and reaches 1.4 GB in
// one of our batches. With the kernel's default ("madvise"), each 4 KiB page of it
// is one page fault and one TLB entry: about 400 000 faults a batch, and a tenth
// of the compile spent on them. Where huge pages are off, madvise fails and
// nothing changes; what the compiler writes is the same either way.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

typedef void* (*MapFunction)(void*, size_t, int, int, int, off_t);

enum { kHugePageBytes = 2 * 1024 * 1024 };

static void* mapAndAdvise(const char* name, void* address, size_t length, int protection, int flags, int fd,
                          off_t offset) {
  MapFunction real = (MapFunction)dlsym(RTLD_NEXT, name);
  void* mapping = real(address, length, protection, flags, fd, offset);
  if (mapping != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= kHugePageBytes)
    madvise(mapping, length, MADV_HUGEPAGE);
  return mapping;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mapAndAdvise("mmap", address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return mapAndAdvise("mmap64", address, length, protection, flags, fd, offset);
}
