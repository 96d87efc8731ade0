#pragma once

#include <cstddef>

// Hands the pages of freed heap memory back to the system. The allocator keeps
// freed memory for reuse; after a burst of short-lived allocations (start-up)
// much of it sits in the middle of the heap and would otherwise stay resident.
void releaseFreedHeapMemory();

// Caps the allocator's heaps at five. It gives each thread that allocates a heap
// of its own, up to eight per core: a launch's 27 threads kept about twenty, most
// holding a few small blocks (about 1 MiB resident together). With a heap each,
// the start's threads kept what each had freed apart from the others': at eight,
// a large store's launch peaked some 10 MiB higher (100 000 events), what the load's
// readers and the first range queries had freed lying resident in heaps no other
// thread took from. At three, a range query's two helper threads could share the
// asking thread's heap, and each allocation of one waited on the other's: the
// first month's query took a third longer. Five leave each a heap of its own
// (about 1 MiB more at the launch's peak). Call first thing in main, before any
// thread starts.
void limitHeapArenas();

// Lets the main heap grow and shrink in steps of 16 MiB rather than just what
// each allocation needs. A range query's threads fill fresh memory at once:
// taking it from the system in many small steps cost a sixth of the first
// month's processor time (at no gain in its wall time). Call first thing in
// main, beside limitHeapArenas.
void padHeapTop();

// Grows the calling thread's heap by `bytes` at once. glibc grows a thread's
// own heap a page at a time as it runs out, with a system call (mprotect) for
// each page: decoding a large load on a thread of its own made ten thousand of
// them. Taking the room (in blocks below the size malloc maps apart) and giving
// it straight back grows the heap once, and its pages are made in one call too
// (where the system can), not one page fault at a time as they are first
// written. Nothing is kept but the room, resident, for what the thread
// allocates next.
void openHeapRoom(std::size_t bytes);
