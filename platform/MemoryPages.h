#pragma once

#include <cstddef>

namespace platform {

// Has the system give the whole pages in [from, from + bytes), memory of the
// caller's own, their memory now, in one call: cheaper than a fault at each
// page's first write. Where the system cannot (Windows, a Linux older than
// 5.14), nothing happens and the pages get their memory as they are written.
void giveMemoryNow(char* from, std::size_t bytes);

}  // namespace platform
