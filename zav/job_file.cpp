// Reading a job file: measurement files with their weights, and frequencies.
#include "zav/job_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "common/number_text.h"

namespace zav {

using namespace vok;

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A frequency line holds nothing but digits and points.
bool isFrequencyText(std::string_view text) {
    for (char c : text) {
        if (!isDigit(c) && c != '.') return false;
    }
    return true;
}

// Longer lines are cut here: no file name is this long, and a job file
// without line ends must not fill the memory.
constexpr std::size_t maxLineLength = 65536;

// A job file is a few kilobytes. Reading ends after this many bytes, so that
// a device such as /dev/zero or an endless pipe cannot keep zav reading forever.
constexpr long long maxJobBytes = 16LL << 20;
constexpr std::size_t chunkSize = 65536;

// The job's bytes, taken from the source a chunk at a time.
struct JobInput {
    const JobBytes& nextBytes;
    std::vector<char> chunk = std::vector<char>(chunkSize);
    std::size_t at = 0;
    std::size_t end = 0;
    long long budget = maxJobBytes;  // bytes still to be taken; 0 once the source has ended
};

// The next byte, or -1 at the end of the input.
int nextByte(JobInput& in) {
    if (in.at == in.end) {
        if (in.budget <= 0) return -1;
        const std::size_t want =
            std::min<std::size_t>(chunkSize, static_cast<std::size_t>(in.budget));
        const std::size_t got = std::min(in.nextBytes(in.chunk.data(), want), want);
        if (got == 0) {
            in.budget = 0;  // a source that has ended is not asked again
            return -1;
        }
        in.at = 0;
        in.end = got;
        in.budget -= static_cast<long long>(got);
    }
    return static_cast<unsigned char>(in.chunk[in.at++]);
}

// Reads one line ending in LF, CR LF or CR; false at the end of the input.
bool readLine(JobInput& in, std::string& line) {
    line.clear();
    int c = nextByte(in);
    if (c < 0) return false;
    for (; c >= 0; c = nextByte(in)) {
        if (c == '\n') return true;
        if (c == '\r') {
            const int following = nextByte(in);
            if (following >= 0 && following != '\n') --in.at;  // the first byte of the next line
            return true;
        }
        if (line.size() < maxLineLength) line.push_back(static_cast<char>(c));
    }
    return true;
}

// One read of at most `size` bytes; a pipe or device that has nothing yet is
// waited for, up to `idleMilliseconds`. 0 at the end, when the wait ran out
// and on an error, whose errno goes to `error`.
std::size_t readSome(int fd, char* buffer, std::size_t size, int idleMilliseconds, int& error) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
            return 0;
        }
        pollfd ready{fd, POLLIN, 0};
        const int waited = ::poll(&ready, 1, idleMilliseconds);
        if (waited < 0 && errno != EINTR) {
            error = errno;
            return 0;
        }
        if (waited == 0) return 0;
    }
}

void noteIgnoredLine(JobFile& job, long long number, const std::string& text) {
    if (job.ignoredLines.size() >= maxNamedLines) {
        ++job.moreIgnoredLines;
        return;
    }
    const bool cut = text.size() > maxShownLineBytes;
    job.ignoredLines.push_back({number, cut ? text.substr(0, maxShownLineBytes) : text, cut});
}

}  // namespace

JobLine splitJobLine(std::string_view rawLine) {
    std::string text(rawLine);
    for (char& c : text) {
        if (c == '\t') c = ' ';
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    JobLine line;
    const std::size_t point = text.find('.');
    const std::size_t blank =
        point == std::string::npos ? std::string::npos : text.find(' ', point);
    if (blank != std::string::npos) {
        line.weight = static_cast<float>(leadingNumber(std::string_view(text).substr(blank)));
        text.resize(blank);
    }
    line.text = std::move(text);
    return line;
}

JobFile readJobFile(const JobBytes& nextBytes, const IsMeasurementFile& isMeasurementFile) {
    JobFile job;
    std::string raw;
    JobInput in{nextBytes};
    long long number = 0;
    while (readLine(in, raw)) {
        ++number;
        JobLine line = splitJobLine(raw);
        if (line.text.empty()) continue;
        // The file test comes first: a file whose name looks like a number is a measurement.
        if (isMeasurementFile(line.text)) {
            if (static_cast<int>(job.entries.size()) >= maxFiles) {
                job.status = JobStatus::TooManyFiles;
                return job;
            }
            job.entries.push_back({std::move(line.text), line.weight});
            continue;
        }
        if (static_cast<int>(job.frequencies.size()) >= maxFrequencies) {
            job.status = JobStatus::TooManyFrequencies;
            return job;
        }
        if (isFrequencyText(line.text))
            job.frequencies.push_back(static_cast<float>(leadingNumber(line.text)));
        else
            noteIgnoredLine(job, number, line.text);
    }
    return job;
}

JobFile readJobText(std::string_view text, const IsMeasurementFile& isMeasurementFile) {
    return readJobFile(
        [&text](char* buffer, std::size_t size) {
            const std::size_t taken = std::min(size, text.size());
            text.copy(buffer, taken);
            text.remove_prefix(taken);
            return taken;
        },
        isMeasurementFile);
}

JobFile readJobFileAt(const std::string& path, const IsMeasurementFile& isMeasurementFile,
                      int idleMilliseconds) {
    // Without O_NONBLOCK a FIFO's open waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    JobFile job;
    struct stat status {};
    if (fd < 0 || (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))) {
        job.openError = fd < 0 ? errno : EISDIR;
        if (fd >= 0) ::close(fd);
        return job;
    }
    int error = 0;
    job = readJobFile(
        [&](char* buffer, std::size_t size) {
            return readSome(fd, buffer, size, idleMilliseconds, error);
        },
        isMeasurementFile);
    job.readError = error;
    ::close(fd);
    return job;
}

std::string jobFolderOf(const std::string& jobPath) {
    const std::size_t slash = jobPath.rfind('/');
    if (slash == std::string::npos) return {};
    std::string folder = jobPath.substr(0, slash + 1);
    // "./site.zav" and "././site.zav" are in the working folder too.
    std::size_t at = 0;
    while (folder.compare(at, 2, "./") == 0) {
        at += 2;
        while (at < folder.size() && folder[at] == '/') ++at;
    }
    return at == folder.size() ? std::string() : folder;
}

std::string pathInJobFolder(const std::string& name, const std::string& folder) {
    return !name.empty() && name[0] == '/' ? name : folder + name;
}

}  // namespace zav
