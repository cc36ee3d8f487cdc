#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace vok {

void mapPagesNow(void* begin, std::size_t bytes) {
    static const auto pageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (pageBytes == 0 || (pageBytes & (pageBytes - 1)) != 0) return;
    // Only whole pages: the partial pages at either end may hold other data
    // (populating them would be harmless, but madvise wants aligned ranges).
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first = (start + pageBytes - 1) & ~(pageBytes - 1);
    const std::uintptr_t end = (start + bytes) & ~(pageBytes - 1);
    if (end <= first) return;
    // EINVAL on kernels without it, ENOMEM when memory is short: either way
    // the pages are mapped on first touch as usual.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace vok
