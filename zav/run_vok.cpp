// Starting vok, its private results folder, and reading its results back.
#include "zav/run_vok.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/file_name.h"
#include "common/printable_name.h"
#include "platform/paths.h"

extern char** environ;

namespace zav {

using namespace vok;

namespace {

bool isPlainVisibleFile(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return fileNamePart(path).rfind('.', 0) != 0;
}

// What the steps of the wildcard search stand for: a comparison of two
// characters is one; reading a directory entry, examining a file and opening
// the folder cost about as much time as this many comparisons.
constexpr long long stepsPerEntry = 10;
constexpr long long stepsPerFile = 200;
constexpr long long stepsPerFolder = 2000;

// The first plain, not hidden file in the working directory that matches;
// empty when there is none.
std::string firstMatchingFile(std::string_view pattern, WildcardBudget& budget) {
    while (pattern.substr(0, 2) == "./") pattern.remove_prefix(2);
    if (pattern.empty() || pattern.find('/') != std::string_view::npos) return {};
    budget.stepsLeft -= stepsPerFolder;
    if (budget.stepsLeft <= 0) return {};
    DIR* folder = ::opendir(".");
    if (folder == nullptr) return {};
    std::string found;
    while (found.empty() && budget.stepsLeft > 0) {
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) break;
        budget.stepsLeft -= stepsPerEntry;
        if (entry->d_name[0] == '.') continue;  // hidden, and the folder's own "." and ".."
        if (!matchesWildcards(pattern, entry->d_name, budget.stepsLeft)) continue;
        budget.stepsLeft -= stepsPerFile;
        struct stat status {};
        if (::fstatat(::dirfd(folder), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
            found = entry->d_name;
        }
    }
    ::closedir(folder);
    return found;
}

// Results are at most 8192 short lines; anything far beyond is not vok's.
constexpr std::size_t maxResultsBytes = std::size_t{8} << 20;
// Of vok's messages only the start is kept: one line names the problem.
constexpr std::size_t maxMessageBytes = 4096;

// The private results folder; guarded by folderMutex, since the close
// handler's thread removes it while the main thread may be running vok.
std::mutex folderMutex;
std::string folderPath;

bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Reads what vok writes on its standard error until it closes it, keeping
// the first maxMessageBytes, and waits for it to end; returns its exit code
// or -1. A program that leaves the pipe open to a child of its own is
// noticed by its end all the same.
int collectMessagesAndWait(pid_t child, int messages, std::string& text) {
    int status = 0;
    bool ended = false;
    char chunk[4096];
    for (;;) {
        pollfd ready{messages, POLLIN, 0};
        const int waited = ::poll(&ready, 1, 200);
        if (waited > 0) {
            const ssize_t got = ::read(messages, chunk, sizeof chunk);
            if (got > 0) {
                const std::size_t room = maxMessageBytes - std::min(maxMessageBytes, text.size());
                text.append(chunk, std::min(room, static_cast<std::size_t>(got)));
                continue;
            }
            if (got == 0 || errno != EINTR) break;  // closed: vok has ended or is about to
            continue;
        }
        if (waited < 0 && errno != EINTR) break;
        const pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child) {
            ended = true;
            break;
        }
        if (reaped < 0 && errno != EINTR) return -1;
    }
    while (!ended && ::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool matchesWildcards(std::string_view pattern, std::string_view name, long long& stepsLeft) {
    // Greedy matching that returns to the last "*" on a mismatch: at most
    // pattern length × name length comparisons, with no recursion.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (--stepsLeft < 0) return false;
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            ++n;
            while (n < name.size() && isUtf8Continuation(name[n])) ++n;  // one character
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string measurementFileFor(const std::string& line, WildcardBudget& budget) {
    if (isPlainVisibleFile(line.c_str())) return line;
    if (line.find_first_of("*?") == std::string::npos) return {};
    return firstMatchingFile(line, budget);
}

bool isMeasurementFile(const std::string& line, WildcardBudget& budget) {
    return !measurementFileFor(line, budget).empty();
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

bool makeResultsFolder(std::string& problem) {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!folderPath.empty()) return true;
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr || base[0] == '\0') base = "/tmp";
    std::string name = std::string(base) + "/zav.XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        problem = "cannot make a folder in '" + printableName(base) + "': " + std::strerror(errno);
        return false;
    }
    folderPath = name;
    return true;
}

std::string resultsFilePath() {
    std::lock_guard<std::mutex> lock(folderMutex);
    return folderPath.empty() ? std::string() : folderPath + "/results";
}

void removeResultsFolder() {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (folderPath.empty()) return;
    // A vok that is still running (zav was interrupted during a run) may
    // create its temporary file between the emptying and the removal: a few
    // more rounds catch it, and once the folder is gone it can create nothing.
    for (int round = 0; round < 20; ++round) {
        if (DIR* folder = ::opendir(folderPath.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlinkat(::dirfd(folder), entry->d_name, 0);
            }
            ::closedir(folder);
        }
        if (::rmdir(folderPath.c_str()) == 0 || errno != ENOTEMPTY) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    folderPath.clear();
}

int runVokOnce(const std::string& vokProgram, const std::string& measurementPath,
               const std::string& resultsPath, std::string& problem) {
    // An old results file must never be read for a run that failed to write one.
    ::unlink(resultsPath.c_str());
    // A name that begins with "-" would read as an option.
    const std::string argument =
        measurementPath.rfind('-', 0) == 0 ? "./" + measurementPath : measurementPath;
    const char* const arguments[] = {vokProgram.c_str(), argument.c_str(), resultsPath.c_str(),
                                     nullptr};

    int messages[2];
    if (::pipe2(messages, O_CLOEXEC) != 0) {
        problem = std::string("cannot start vok: ") + std::strerror(errno);
        return -1;
    }
    // Standard input and output on /dev/null; standard error comes back here,
    // where a message that names the results file tells that the results
    // could not be written.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages[1], 2);
    // zav blocks the close signals for its handler thread; vok starts with
    // none blocked and the default actions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = 0;
    const int started = posix_spawn(&child, vokProgram.c_str(), &actions, &attributes,
                                    const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(messages[1]);
    if (started != 0) {
        ::close(messages[0]);
        problem = "cannot start '" + printableName(vokProgram) + "': " + std::strerror(started);
        return -1;
    }
    std::string text;
    const int exitCode = collectMessagesAndWait(child, messages[0], text);
    ::close(messages[0]);

    // The folder's own name is random: only a message about the results
    // file (or vok's temporary beside it) contains it.
    const std::string folderName(
        fileNamePart(std::string_view(resultsPath).substr(0, resultsPath.rfind('/'))));
    if (exitCode != 0 && !folderName.empty() && text.find(folderName + "/") != std::string::npos) {
        std::string line = text.substr(0, text.find('\n'));
        if (line.rfind("vok: ", 0) == 0) line.erase(0, 5);
        problem = line;
    }
    return exitCode;
}

void readResultsFile(const std::string& resultsPath, ResultBuffer& buffer) {
    buffer.lastIndex = -1;
    const int fd = ::open(resultsPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::string text;
    char chunk[65536];
    while (text.size() < maxResultsBytes) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    readResults(text, buffer);
}

}  // namespace zav
