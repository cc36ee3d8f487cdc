// Starting vok, and reading its results back from a file in memory.
#include "zav/run_vok.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/file_name.h"
#include "common/printable_name.h"
#include "platform/paths.h"
#include "zav/job_file.h"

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

// The first plain, not hidden file in `folderName` (empty: the working
// directory) that matches, behind the folder's name; empty when there is none.
std::string firstMatchingFile(std::string_view pattern, const std::string& folderName,
                              WildcardBudget& budget) {
    while (pattern.substr(0, 2) == "./") pattern.remove_prefix(2);
    if (pattern.empty() || pattern.find('/') != std::string_view::npos) return {};
    budget.stepsLeft -= stepsPerFolder;
    if (budget.stepsLeft <= 0) return {};
    DIR* folder = ::opendir(folderName.empty() ? "." : folderName.c_str());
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
    return found.empty() ? found : folderName + found;
}

// Results are at most 8192 short lines; anything far beyond is not vok's.
constexpr std::size_t maxResultsBytes = std::size_t{8} << 20;
// Of vok's messages only the start is kept: a few lines about one measurement.
constexpr std::size_t maxMessageBytes = 4096;
// The descriptors that resultsPathForVok and unfitPathForVok name in vok.
constexpr int resultsDescriptor = 3;
constexpr int unfitDescriptor = 4;

bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Reads what vok writes on its standard error until it closes it, keeping
// the first maxMessageBytes, and waits for it to end; false when its end
// could not be learnt, else `status` says how it ended. A program that leaves
// the pipe open to a child of its own is noticed by its end all the same.
bool collectMessagesAndWait(pid_t child, int messages, std::string& text, int& status) {
    status = 0;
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
        if (reaped < 0 && errno != EINTR) return false;
    }
    while (!ended && ::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// A file that lives in memory only, for one run's results: gone with the
// last descriptor, whoever is killed. Kept off the descriptors 0 to 3, which
// the child's own take the place of. -1 with errno set when none can be made.
int makeResultsMemory(const char* name) {
    const int made = ::memfd_create(name, MFD_CLOEXEC);
    if (made < 0 || made > unfitDescriptor) return made;
    const int moved = ::fcntl(made, F_DUPFD_CLOEXEC, unfitDescriptor + 1);
    const int error = errno;
    ::close(made);
    errno = error;
    return moved;
}

// The first maxResultsBytes of the file in memory.
std::string readResultsMemory(int memory) {
    std::string text;
    char chunk[65536];
    while (text.size() < maxResultsBytes) {
        const std::size_t want = std::min(sizeof chunk, maxResultsBytes - text.size());
        const ssize_t got = ::pread(memory, chunk, want, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

// True when vok's message is about the results it was to write: a reason that
// is not the measurement's own.
bool namesTheResults(const std::string& messages) {
    const std::string_view name = resultsPathForVok;
    for (std::size_t at = messages.find(name); at != std::string::npos;
         at = messages.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        if (after == messages.size() || messages[after] < '0' || messages[after] > '9') return true;
    }
    return false;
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

std::string measurementFileFor(const std::string& line, const std::string& folder,
                               WildcardBudget& budget) {
    const std::string path = pathInJobFolder(line, folder);
    if (isPlainVisibleFile(path.c_str())) return path;
    if (line.find_first_of("*?") == std::string::npos) return {};
    return firstMatchingFile(line, folder, budget);
}

bool isMeasurementFile(const std::string& line, const std::string& folder, WildcardBudget& budget) {
    return !measurementFileFor(line, folder, budget).empty();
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

VokRun runVokOnce(const std::string& vokProgram, const std::string& measurementPath,
                  const std::string& dimensions, std::string& results, std::string& unfitPoints) {
    results.clear();
    unfitPoints.clear();
    VokRun run;
    // A name that begins with "-" would read as an option.
    const std::string argument =
        measurementPath.rfind('-', 0) == 0 ? "./" + measurementPath : measurementPath;
    std::vector<const char*> arguments{vokProgram.c_str()};
    if (!dimensions.empty()) {
        arguments.push_back("--dimensions");
        arguments.push_back(dimensions.c_str());
    }
    arguments.insert(arguments.end(),
                     {argument.c_str(), resultsPathForVok, "--unfit", unfitPathForVok, nullptr});

    // Fresh files for every run: nothing an earlier run wrote can be taken
    // for this one's results. Both lie above the descriptors they become in
    // vok, so that neither is replaced before it is handed on.
    const int memory = makeResultsMemory("zav-results");
    const int unfitMemory = memory < 0 ? -1 : makeResultsMemory("zav-unfit");
    if (unfitMemory < 0) {
        run.problem =
            std::string("cannot make a file in memory for the results: ") + std::strerror(errno);
        if (memory >= 0) ::close(memory);
        return run;
    }
    int messages[2];
    if (::pipe2(messages, O_CLOEXEC) != 0) {
        run.problem = std::string("cannot start vok: ") + std::strerror(errno);
        ::close(memory);
        ::close(unfitMemory);
        return run;
    }
    // Standard input and output on /dev/null; standard error comes back here,
    // and the results go to descriptor 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages[1], 2);
    posix_spawn_file_actions_adddup2(&actions, memory, resultsDescriptor);
    posix_spawn_file_actions_adddup2(&actions, unfitMemory, unfitDescriptor);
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
                                    const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(messages[1]);
    if (started != 0) {
        ::close(messages[0]);
        ::close(memory);
        ::close(unfitMemory);
        run.problem = "cannot start '" + printableName(vokProgram) + "': " + std::strerror(started);
        return run;
    }
    int status = 0;
    const bool ended = collectMessagesAndWait(child, messages[0], run.messages, status);
    ::close(messages[0]);
    if (ended && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (ended && WIFSIGNALED(status)) run.endSignal = WTERMSIG(status);

    if (run.exitCode == 0) {
        results = readResultsMemory(memory);
        unfitPoints = readResultsMemory(unfitMemory);
    } else if (run.exitCode > 0 && namesTheResults(run.messages)) {
        std::string line = run.messages.substr(0, run.messages.find('\n'));
        if (line.rfind("vok: ", 0) == 0) line.erase(0, 5);
        run.problem = line;
    }
    ::close(memory);
    ::close(unfitMemory);
    return run;
}

}  // namespace zav
