// "zav.ini" in the working directory: the console position, kept as it was.
#pragma once

#include <cstdint>

namespace zav {

// The packed console position in "zav.ini": 4 bytes, least significant first.
// The terminal is never moved, so the position is written back as it was read
// (or the default when it was missing, 0 or negative).
inline constexpr std::int32_t defaultConsolePosition = 27263744;  // x = 768, y = 416

struct ConsolePositionFile {
    int fd = -1;
    std::int32_t position = defaultConsolePosition;
};

// Opens "zav.ini" without following a link and keeps it only when it is a
// regular file (created when missing). Anything else there (a link, a FIFO, a
// folder) is left alone and the default position used.
void loadConsolePosition(ConsolePositionFile& file);
void saveConsolePosition(ConsolePositionFile& file);

}  // namespace zav
