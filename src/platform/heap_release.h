#pragma once

#include <cstddef>

// Hands the pages of freed heap memory back to the system. The allocator keeps
// freed memory for reuse; after a burst of short-lived allocations (start-up)
// much of it sits in the middle of the heap and would otherwise stay resident.
void releaseFreedHeapMemory();

// Caps the allocator's heaps at eight. It gives each thread that allocates a heap
// of its own, up to eight per core: a launch's 27 threads kept about twenty, most
// holding a few small blocks (about 1 MiB resident together). Eight still give the
// event load's workers one each. Call first thing in main, before any thread starts.
void limitHeapArenas();

// Grows the calling thread's heap by `bytes` in one step. glibc grows a thread's
// own heap a page at a time as it runs out, with a system call (mprotect) for
// each page: decoding a large load on a thread of its own made ten thousand of
// them. Taking the room in one block and giving it straight back grows the heap
// once; its pages are touched only when they are used. Nothing is kept.
void openHeapRoom(std::size_t bytes);

// Lets the kernel back the calling thread's heap with 2 MiB pages. glibc
// reserves a thread's heap (64 MiB) at once but makes it writable only as it
// grows, and the kernel gives a large page only to a 2 MiB stretch that is
// writable whole: a growing thread heap is backed 4 KiB at a time, each first
// touch a fault of its own (2.2 us a page where we measured, against 0.43 us
// per 4 KiB on large pages). Makes the rest of the reservation writable
// (untouched, it takes no memory) and asks for large pages on the whole heap.
// Worth it only where a thread fills many megabytes: a touched 2 MiB stretch
// is resident whole. Returns the heap, or nullptr where the calling thread's
// heap is not of that form.
void* preferLargePagesForThreadHeap();

// Stops giving `heap` large pages: the ones it has stay, and the system does
// not gather its sparse stretches into new ones, which would make them resident.
void endLargePages(void* heap);
