#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vok {

namespace {

constexpr std::int64_t stopLookMs = 50;

// The kind of character device sysfs names for a device number: "tty",
// "mem", "misc", ...; empty where sysfs has no entry (pseudo-terminals).
std::string deviceSubsystem(dev_t device) {
    const std::string link = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device)) + "/subsystem";
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string path = resolved;
    std::free(resolved);
    return path.substr(path.rfind('/') + 1);
}

// Terminals that are no instrument's port: /dev/tty (5,0), the console
// (5,1), the pseudo-terminal multiplexer (5,2), the virtual consoles (4,0-63),
// and the terminal this program runs in.
bool isUsersTerminal(dev_t device) {
    if (major(device) == 5 && minor(device) <= 2) return true;
    if (major(device) == 4 && minor(device) < 64) return true;
    for (int fd = 0; fd <= 2; ++fd) {
        struct stat status {};
        if (::isatty(fd) && ::fstat(fd, &status) == 0 && status.st_rdev == device) return true;
    }
    return false;
}

// The process that holds an advisory lock on the file `status` describes, from
// the kernel's table of locks (/proc/locks: "1: FLOCK  ADVISORY  WRITE 1234
// 00:05:123 0 EOF", the file's device in hex and its inode), and its name.
PortHolder lockHolder(const struct stat& status) {
    PortHolder holder;
    const int table = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (table < 0) return holder;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(table, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || text.size() > (1u << 20)) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(table);
    char file[64];
    std::snprintf(file, sizeof file, " %02x:%02x:%lu ", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long>(status.st_ino));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // Waiters for a lock are listed with "->"; the holder without.
        if (line.find("->") != std::string::npos || line.find(" FLOCK ") == std::string::npos)
            continue;
        const std::size_t where = line.find(file);
        if (where == std::string::npos) continue;
        const std::size_t pidStart = line.rfind(' ', where - 1);
        if (pidStart == std::string::npos) continue;
        const int process = std::atoi(line.c_str() + pidStart + 1);
        if (process <= 0) continue;
        holder.process = process;
        const std::string commPath = "/proc/" + std::to_string(process) + "/comm";
        const int comm = ::open(commPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (comm >= 0) {
            char name[64] = {};
            const ssize_t got = ::read(comm, name, sizeof name - 1);
            ::close(comm);
            if (got > 0) holder.program.assign(name, std::strcspn(name, "\n"));
        }
        break;
    }
    return holder;
}

}  // namespace

std::int64_t steadyMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

SerialPort::~SerialPort() {
    close();
}

PortOpening SerialPort::open(const std::string& path, int& error) {
    close();
    error = 0;
    holder_ = {};
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error = errno;
        return errno == EACCES ? PortOpening::Denied : PortOpening::Failed;
    }
    if (!S_ISCHR(status.st_mode)) return PortOpening::NotSerialPort;
    const std::string subsystem = deviceSubsystem(status.st_rdev);
    if ((!subsystem.empty() && subsystem != "tty") || isUsersTerminal(status.st_rdev))
        return PortOpening::NotSerialPort;

    // Not blocking: opening a port whose carrier line is down would wait for it.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        if (errno == EACCES || errno == EPERM) return PortOpening::Denied;
        if (errno == EBUSY) {
            holder_ = lockHolder(status);
            return PortOpening::Busy;
        }
        return PortOpening::Failed;
    }
    termios settings{};
    if (::tcgetattr(descriptor, &settings) != 0) {
        ::close(descriptor);
        return PortOpening::NotSerialPort;
    }
    // The lock first: TIOCEXCL belongs to the tty, not to this descriptor, so
    // taking and dropping it here would free the port of the program that
    // holds it. A file system without locks leaves TIOCEXCL alone to hold it.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        error = EBUSY;
        holder_ = lockHolder(status);
        ::close(descriptor);
        return PortOpening::Busy;
    }
    // Taken before anything is written, so that no other program's commands
    // can come between ours from now on.
    if (::ioctl(descriptor, TIOCEXCL) != 0 && errno == EBUSY) {
        error = errno;
        ::close(descriptor);
        return PortOpening::Busy;
    }
    saved_ = settings;
    // With the defaults, the line discipline would echo the instrument's
    // output back to it as commands and turn its CR into LF.
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(descriptor, TCSANOW, &settings) != 0) {
        error = errno;
        ::ioctl(descriptor, TIOCNXCL);
        ::close(descriptor);
        return error == EIO ? PortOpening::Failed : PortOpening::NotSerialPort;
    }
    descriptor_ = descriptor;
    return PortOpening::Opened;
}

void SerialPort::close() {
    if (descriptor_ < 0) return;
    ::tcsetattr(descriptor_, TCSANOW, &saved_);
    ::ioctl(descriptor_, TIOCNXCL);
    ::close(descriptor_);
    descriptor_ = -1;
}

PortResult SerialPort::write(std::string_view bytes, std::int64_t deadlineMs, int& error) {
    error = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) {
            error = errno;
            return PortResult::HungUp;
        }
        const std::int64_t left = deadlineMs - steadyMilliseconds();
        if (left <= 0) return PortResult::TimedOut;
        pollfd wait{descriptor_, POLLOUT, 0};
        if (::poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX))) < 0 &&
            errno != EINTR) {
            error = errno;
            return PortResult::HungUp;
        }
        if ((wait.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            error = EIO;
            return PortResult::HungUp;
        }
    }
    return PortResult::Done;
}

PortResult SerialPort::read(char* buffer, std::size_t capacity, std::int64_t deadlineMs,
                            std::size_t& got, int& error, const std::function<bool()>& stop) {
    got = 0;
    error = 0;
    for (;;) {
        if (stop && stop()) return PortResult::Interrupted;
        const std::int64_t left = deadlineMs - steadyMilliseconds();
        if (left <= 0) return PortResult::TimedOut;
        pollfd wait{descriptor_, POLLIN, 0};
        const int waitMs = static_cast<int>(std::min(left, stopLookMs));
        const int ready = ::poll(&wait, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return PortResult::HungUp;
        }
        if (ready == 0) continue;
        if ((wait.revents & POLLIN) != 0) {
            const ssize_t count = ::read(descriptor_, buffer, capacity);
            if (count > 0) {
                got = static_cast<std::size_t>(count);
                return PortResult::Done;
            }
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // The end of the file on a tty, or EIO: the other side is gone.
            error = count < 0 ? errno : EIO;
            return PortResult::HungUp;
        }
        if ((wait.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            error = EIO;
            return PortResult::HungUp;
        }
    }
}

}  // namespace vok
