#include "vok/results_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

std::size_t formatResultNumber(double value, char* out) {
    char text[resultNumberChars];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
    std::size_t length = static_cast<std::size_t>(result.ptr - text);
    // The exponent gets at least three digits: 1.5e-05 becomes 1.5e-005.
    const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
    std::size_t n = 0;
    if (e == nullptr) {
        std::memcpy(out, text, length);
        n = length;
    } else {
        const std::size_t mantissa = static_cast<std::size_t>(e - text) + 2;  // through the sign
        const std::size_t digits = length - mantissa;
        std::memcpy(out, text, mantissa);
        n = mantissa;
        for (std::size_t pad = digits; pad < 3; ++pad) out[n++] = '0';
        std::memcpy(out + n, text + mantissa, digits);
        n += digits;
    }
    out[n] = '\0';
    return n;
}

std::string formatResultNumber(double value) {
    char text[resultNumberChars];
    return std::string(text, formatResultNumber(value, text));
}

std::size_t formatFrequencyText(double frequencyMhz, char* out) {
    const double hertz = std::nearbyint(frequencyMhz * 1000000.0);  // ties to even
    if (!std::isfinite(hertz)) {
        const char* text = std::isnan(hertz) ? "nan" : hertz > 0 ? "inf" : "-inf";
        const std::size_t n = std::strlen(text);
        std::memcpy(out, text, n + 1);
        return n;
    }
    // t: the digits of the hertz value, left-padded with "0" to seven characters.
    char t[resultsLineChars];
    std::memset(t, '0', 7);
    char digits[resultsLineChars];
    const double magnitude = std::fabs(hertz);
    const char* end =
        magnitude < 9223372036854775808.0
            ? std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(magnitude))
                  .ptr
            // Beyond 64 bits the double is a whole number: write all its digits.
            : std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 0)
                  .ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    const std::size_t length = count < 7 ? 7 : count;
    std::memcpy(t + length - count, digits, count);

    std::size_t n = 0;
    if (hertz < 0) out[n++] = '-';
    std::memcpy(out + n, t, length - 6);
    n += length - 6;
    out[n++] = '.';
    std::memcpy(out + n, t + length - 6, 6);
    n += 6;
    out[n] = '\0';
    return n;
}

std::size_t formatResultsLine(const Sweep& sweep, int index, char* out) {
    std::size_t n = formatFrequencyText(sweep.frequency[index], out);
    out[n++] = ',';
    n += formatResultNumber(sweep.permittivity[index], out + n);
    out[n++] = ',';
    n += formatResultNumber(sweep.conductivity[index], out + n);
    out[n++] = '\r';
    out[n++] = '\n';
    out[n] = '\0';
    return n;
}

bool writeResults(std::FILE* file, const Sweep& sweep) {
    char line[resultsLineChars];
    for (int i = 0; i <= sweep.lastIndex; ++i) {
        const std::size_t n = formatResultsLine(sweep, i, line);
        if (std::fwrite(line, 1, n, file) != n) return false;
    }
    return std::fflush(file) == 0 && !std::ferror(file);
}

namespace {

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string failure(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + quoted(path) + ": " + std::strerror(error);
}

// Writes the results to an open descriptor and closes it; 0 or the errno of
// the first failure.
int writeAndClose(int descriptor, const Sweep& sweep) {
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return error;
    }
    errno = 0;
    const bool written = writeResults(file, sweep);
    int error = written ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

bool writeDirectly(const std::string& path, const Sweep& sweep, std::string& error) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        error = failure("cannot create", path, errno);
        return false;
    }
    if (const int problem = writeAndClose(descriptor, sweep); problem != 0) {
        error = failure("cannot write", path, problem);
        return false;
    }
    return true;
}

}  // namespace

bool saveResultsFile(const std::string& path, const Sweep& sweep, std::string& error) {
    if (path.empty()) {
        error = failure("cannot create", path, ENOENT);
        return false;
    }
    // Replace the file a symbolic link points at, not the link.
    std::string target = path;
    struct stat status {};
    bool exists = ::stat(path.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        error = failure("cannot create", path, EISDIR);
        return false;
    }
    struct stat linkStatus {};
    if (::lstat(path.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
        char* resolved = exists ? ::realpath(path.c_str(), nullptr) : nullptr;
        if (resolved == nullptr) return writeDirectly(path, sweep, error);  // a dangling link
        target = resolved;
        std::free(resolved);
    }
    if (exists && !S_ISREG(status.st_mode)) return writeDirectly(path, sweep, error);

    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = directory + "." + name + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(attempt) + ".tmp";
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        const int problem = errno;
        // A writable file in a directory where nothing can be created: write it in place.
        if (exists && (problem == EACCES || problem == EPERM || problem == EROFS) &&
            ::access(target.c_str(), W_OK) == 0) {
            return writeDirectly(target, sweep, error);
        }
        error = failure("cannot create", path, problem);
        return false;
    }
    if (exists) ::fchmod(descriptor, status.st_mode & 07777);
    if (const int problem = writeAndClose(descriptor, sweep); problem != 0) {
        ::unlink(temporary.c_str());
        error = failure("cannot write", path, problem);
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int problem = errno;
        ::unlink(temporary.c_str());
        error = failure("cannot replace", path, problem);
        return false;
    }
    return true;
}
