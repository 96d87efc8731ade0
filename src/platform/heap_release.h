#pragma once

// Hands the pages of freed heap memory back to the system. The allocator keeps
// freed memory for reuse; after a burst of short-lived allocations (start-up)
// much of it sits in the middle of the heap and would otherwise stay resident.
void releaseFreedHeapMemory();
