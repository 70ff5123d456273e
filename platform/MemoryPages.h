#pragma once

#include <cstddef>

namespace platform {

// Has the system give the whole pages in [from, from + bytes), memory of the
// caller's own, their memory now, in one call: cheaper than a fault at each
// page's first write. Where the system cannot (Windows, a Linux older than
// 5.14), nothing happens and the pages get their memory as they are written.
void giveMemoryNow(char* from, std::size_t bytes);

// Lets the system take back the memory of the whole pages in [from, from +
// bytes), memory of the caller's own that it wrote nothing to worth keeping:
// the next write to such a page gets a fresh one, filled with zeros. Where
// the system cannot, nothing happens.
void takeMemoryBack(char* from, std::size_t bytes);

// Hands the memory that the C library keeps for later allocations, freed
// since, back to the system, where the C library can.
void giveFreedMemoryBack();

// Has every block of memory from a quarter of a megabyte up, once freed, go
// back to the system at once, for the whole run (called at the start,
// before other threads run): the C library otherwise keeps ever larger
// freed blocks for later, once one large block came and went, and a long
// session's memory grows with them.
void giveLargeBlocksBackWhenFreed();

}  // namespace platform
