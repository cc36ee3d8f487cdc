// Batch runs whose results file cannot or must not be written: a full disk, a
// directory that refuses new files, a disk that fills up in the middle of the
// file, a results name that is the measurement or its companion file. Each
// ends with exit code 1 and one line on standard error, and leaves no file
// behind (an older results file and the measurement stay as they were).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

constexpr uid_t nobody = 65534;

struct Limits {
    bool asNobody = false;                 // drop root's right to write anywhere
    rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes any one file may grow to
};

// Runs a program with standard error captured and the limits applied in the
// child; the file-size limit makes writes beyond it fail with EFBIG, as on a
// disk that has just filled up.
ProgramRun runLimited(const std::vector<std::string>& words, const Limits& limits) {
    ProgramRun run;
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return run;
    std::vector<char*> argv;
    std::vector<std::string> copy = words;
    for (auto& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err[1], 2);
        if (limits.fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{limits.fileSizeLimit, limits.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (limits.asNobody && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(err[0], buffer, sizeof buffer)) > 0)
        run.standardError.append(buffer, static_cast<std::size_t>(got));
    ::close(err[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Forty points of a plausible probe: a few kilobytes of results.
std::string measurementText() {
    std::string text = "!Dimensions 300 20 80 10 2 0 0 0 mm d\n# MHz S RI R 50\n";
    for (int i = 1; i <= 40; ++i) {
        text += std::to_string(i) + " " + std::to_string(0.6 - 0.01 * i) + " -0." +
                std::to_string(10 + i) + "\n";
    }
    return text;
}

struct WriteFault {
    const char* name;
    const char* resultsName;  // relative to the test directory; empty for /dev/full
    Limits limits;
    const char* message;  // start of the line on standard error
};

TEST(ResultsFileFaults, FailedWritesEndWithOneLineAndLeaveNoFile) {
    const WriteFault faults[] = {
        {"full disk", "", {}, "vok: cannot write '/dev/full': No space left on device\n"},
        {"directory refusing new files",
         "locked/out.txt",
         {true, RLIM_INFINITY},
         "vok: cannot create '"},
        {"disk filling during the write", "old.txt", {false, 100}, "vok: cannot write '"},
        // A slip of the hand must not replace the measurement with its results.
        {"the measurement file itself", "probe.s1p", {}, "vok: '"},
        {"its companion file", "probe.cm", {}, "vok: '"},
    };
    for (const WriteFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        // Another user must be able to reach the measurement file, and vok:
        // a copy here, since the build may lie where only its owner can go.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string program = dir.file("vok");
        std::filesystem::copy_file(VOK_PROGRAM, program);
        const std::string measurement = dir.file("probe.s1p");
        ASSERT_TRUE(writeFileText(measurement, measurementText()));
        ASSERT_TRUE(writeFileText(dir.file("probe.cm"), measurementText()));
        ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0555), 0);
        ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
        const std::string old = "an older results file\r\n";
        ASSERT_TRUE(writeFileText(dir.file("old.txt"), old));
        ASSERT_EQ(::chmod(dir.file("old.txt").c_str(), 0666), 0);
        const std::vector<std::string> before = directoryEntries(dir.path());

        const std::string results =
            fault.resultsName[0] == '\0' ? "/dev/full" : dir.file(fault.resultsName);
        const ProgramRun run = runLimited({program, measurement, results}, fault.limits);

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError.rfind(fault.message, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_EQ(directoryEntries(dir.path()), before);
        EXPECT_TRUE(directoryEntries(dir.file("locked")).empty());
        EXPECT_EQ(readFileText(dir.file("old.txt")), old);
        EXPECT_EQ(readFileText(measurement), measurementText());
        EXPECT_EQ(readFileText(dir.file("probe.cm")), measurementText());
    }
}

}  // namespace
