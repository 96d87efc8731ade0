#pragma once

// Hands the pages of freed heap memory back to the system. The allocator keeps
// freed memory for reuse; after a burst of short-lived allocations (start-up)
// much of it sits in the middle of the heap and would otherwise stay resident.
void releaseFreedHeapMemory();

// Caps the allocator's heaps at eight. It gives each thread that allocates a heap
// of its own, up to eight per core: a launch's 27 threads kept about twenty, most
// holding a few small blocks (about 1 MiB resident together). Eight still give the
// event load's workers one each. Call first thing in main, before any thread starts.
void limitHeapArenas();
