// Memory the program is about to write, mapped in one request.
#pragma once

#include <cstddef>

namespace vok {

// Asks the system to map the whole pages inside [begin, begin + bytes) now,
// writable and zero-filled as untouched memory reads, instead of one page
// fault at the first touch of each page. Worth it for columns that will be
// written through in a short-lived process; without the system's support the
// pages are mapped on first touch as before.
void mapPagesNow(void* begin, std::size_t bytes);

}  // namespace vok
