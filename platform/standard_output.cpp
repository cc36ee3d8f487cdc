#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vok {

namespace {

int keptFailure = 0;  // errno of the first failed writeStandardOutput

}  // namespace

bool writeStandardOutput(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (keptFailure == 0) keptFailure = written < 0 ? errno : EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int finishStandardOutput(const char* program, int code) {
    int failure = keptFailure;
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && failure == 0) {
        failure = errno != 0 ? errno : EIO;
    }
    // Closed, not only flushed: a file system may report a failed write only
    // at the close. A standard output that was closed when the program started
    // and took nothing (EBADF) is no failure; EINTR closes it all the same.
    errno = 0;
    if (std::fclose(stdout) != 0 && failure == 0 && errno != EBADF && errno != EINTR) {
        failure = errno != 0 ? errno : EIO;
    }
    if (failure == 0) return code;
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
                 std::strerror(failure));
    return 1;
}

}  // namespace vok
