#include "platform/MemoryPages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

#if defined(__linux__)
// Advises the system on the whole pages in [from, from + bytes).
void advise(char* from, std::size_t bytes, int advice) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(from) + bytes) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, advice);
}
#endif

}  // namespace

void giveMemoryNow(char* from, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // A system without the advice leaves the pages to be faulted in.
    advise(from, bytes, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)bytes;
#endif
}

void takeMemoryBack(char* from, std::size_t bytes) {
#if defined(__linux__)
    advise(from, bytes, MADV_DONTNEED);
#else
    (void)from;
    (void)bytes;
#endif
}

void giveFreedMemoryBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void giveLargeBlocksBackWhenFreed() {
#if defined(__GLIBC__)
    // A threshold set stays where it is. Called at the start, before any
    // other thread runs.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);  // NOLINT(concurrency-mt-unsafe)
#endif
}

}  // namespace platform
