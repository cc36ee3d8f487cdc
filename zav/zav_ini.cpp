// "zav.ini": four bytes at the start of a regular file, read and written in place.
#include "zav/zav_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zav {

void loadConsolePosition(ConsolePositionFile& file) {
    file.fd = -1;
    file.position = defaultConsolePosition;
    // O_NOFOLLOW: a link planted as "zav.ini" is neither followed to create a
    // file elsewhere nor written through; O_NONBLOCK: a FIFO does not wait.
    const int fd =
        ::open("zav.ini", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return;
    }
    file.fd = fd;
    unsigned char bytes[4] = {};
    if (::pread(file.fd, bytes, 4, 0) != 4) return;
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                                 (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                                 (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                                 (static_cast<std::uint32_t>(bytes[3]) << 24));
    if (value > 0) file.position = value;
}

void saveConsolePosition(ConsolePositionFile& file) {
    if (file.fd < 0) return;
    const auto value = static_cast<std::uint32_t>(file.position);
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    [[maybe_unused]] const ssize_t written =
        ::pwrite(file.fd, bytes, 4, 0);  // a failure is ignored
    ::close(file.fd);
    file.fd = -1;
}

}  // namespace zav
