// Starting vok and the files that zav keeps in the working directory.
#include "zav/run_vok.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"

namespace {

bool isPlainVisibleFile(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return fileNamePart(path).rfind('.', 0) != 0;
}

// Results are at most 8192 short lines; anything far beyond is not vok's.
constexpr std::size_t maxResultsBytes = std::size_t{8} << 20;

}  // namespace

bool isMeasurementFile(const std::string& pattern) {
    if (isPlainVisibleFile(pattern.c_str())) return true;
    if (pattern.find_first_of("*?") == std::string::npos) return false;
    glob_t matches{};
    bool found = false;
    if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc && !found; ++i)
            found = isPlainVisibleFile(matches.gl_pathv[i]);
    }
    ::globfree(&matches);
    return found;
}

std::string findVokProgram() {
    // The vok installed with zav comes first: a job file's folder is outside
    // input, and a program planted there must not take its place.
    const std::string directory = executableDirectory();
    const std::string beside = directory.empty() ? std::string() : directory + "/vok";
    if (!beside.empty() && ::access(beside.c_str(), X_OK) == 0) return beside;
    if (::access("vok", X_OK) == 0 && isPlainVisibleFile("vok")) return "./vok";
    return beside.empty() ? std::string("vok") : beside;
}

int runVokOnce(const std::string& vokProgram, const std::string& measurementPath) {
    // An old results file must never be read for a run that failed to write one.
    ::unlink(resultsFileName);
    // A name that begins with "-" would read as an option.
    const std::string argument =
        measurementPath.rfind('-', 0) == 0 ? "./" + measurementPath : measurementPath;
    return runProgramQuietly(vokProgram, {vokProgram, argument, resultsFileName});
}

void readResultsFile(ResultBuffer& buffer) {
    buffer.lastIndex = -1;
    std::FILE* file = std::fopen(resultsFileName, "rb");
    if (file == nullptr) return;
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    while (text.size() < maxResultsBytes && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    readResults(text, buffer);
}

void loadConsolePosition(ConsolePositionFile& file) {
    file.fd = ::open("zav.ini", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    file.position = defaultConsolePosition;
    if (file.fd < 0) return;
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
