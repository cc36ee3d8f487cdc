// zav in a folder that others may write to, and on a system that refuses it
// something: job files that cannot be read, a "zav.ini" or "zav.tmp" planted
// as a link, wildcard lines that would search the whole disk, a close signal
// during a run, and runs whose results cannot be delivered. Permissions are
// checked as user nobody, since root may open any file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

constexpr uid_t nobody = 65534;

const char* const heading =
    "\n"
    "                Permittivity        Conductivity\n"
    "  MHz    #     Min   Zav   Max     Min   Zav   Max\n";

struct RunOptions {
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
    std::string temporaryDirectory;  // TMPDIR for the run; empty: as this process has it
    bool asNobody = false;
    rlim_t fileSizeLimit = RLIM_INFINITY;  // writes beyond fail with EFBIG, as on a full disk
};

// Starts a program with its output and errors caught in files of `capture`,
// standard input on /dev/null, and the options applied in the child.
pid_t startWith(const RunOptions& options, const TempDir& capture) {
    const int out = ::open(capture.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open(capture.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<std::string> words{options.program};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (options.temporaryDirectory.empty() || std::string(*variable).rfind("TMPDIR=", 0) != 0)
            environment.emplace_back(*variable);
    }
    if (!options.temporaryDirectory.empty())
        environment.push_back("TMPDIR=" + options.temporaryDirectory);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(125);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.asNobody && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    return child;
}

ProgramRun finish(pid_t child, const TempDir& capture, int* status = nullptr) {
    ProgramRun run;
    int ended = 0;
    while (::waitpid(child, &ended, 0) < 0) {
    }
    if (status != nullptr) *status = ended;
    run.exitCode = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    run.standardOutput = readFileText(capture.file("out"));
    run.standardError = readFileText(capture.file("err"));
    return run;
}

ProgramRun runWith(const RunOptions& options) {
    TempDir capture;
    return finish(startWith(options, capture), capture);
}

MeasurementPlan constantSoil(double permittivity, double conductivity) {
    MeasurementPlan plan;
    plan.soil = {permittivity, conductivity, 0, 0};
    plan.points = 60;
    plan.startMhz = 0.3;
    plan.stopMhz = 50;
    return plan;
}

// A folder with copies of zav and vok that any user may reach and run, and a
// job folder "work" beside them.
struct Site {
    TempDir dir;
    std::string zav = dir.file("bin/zav");
    std::string work = dir.file("work");

    Site() {
        EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
        EXPECT_EQ(::mkdir(work.c_str(), 0755), 0);
        std::filesystem::copy_file(ZAV_PROGRAM, zav);
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("bin/vok"));
    }
    std::string file(const std::string& name) const { return work + "/" + name; }
    ProgramRun zavRun(const std::vector<std::string>& arguments, const std::string& tmp = "") {
        RunOptions options;
        options.program = zav;
        options.arguments = arguments;
        options.directory = work;
        options.temporaryDirectory = tmp;
        return runWith(options);
    }
};

mode_t typeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

TEST(SharedFolderFaults, JobFilesThatCannotBeOpenedAreOneLineAndExitCodeOne) {
    Site site;
    ASSERT_EQ(::mkdir(site.file("folder.zav").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(site.file("fifo.zav").c_str(), 0644), 0);  // no writer will come
    struct Case {
        const char* name;
        std::string argument;
    };
    const Case cases[] = {
        {"the working directory", "."},
        {"a folder named like a job", "folder.zav"},
        {"a folder by its full name", site.dir.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = site.zavRun({c.argument});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, "zav: cannot open '" + c.argument + "': Is a directory\n");
    }
    // A FIFO without a writer opens, and holds nothing: an empty job.
    const ProgramRun run = site.zavRun({"fifo.zav"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, heading);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(typeOf(site.file("fifo.zav")), static_cast<mode_t>(S_IFIFO));
}

TEST(SharedFolderFaults, AJobFileThisUserMayNotReadIsOneLineAndExitCodeOne) {
    Site site;
    ASSERT_TRUE(writeMeasurementFile(site.file("a.s1p"), constantSoil(20, 10)));
    ASSERT_TRUE(writeFileText(site.file("job.zav"), "a.s1p\n10\n"));
    ASSERT_EQ(::chmod(site.file("job.zav").c_str(), 0000), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"job.zav"}, std::vector<std::string>{"--csv", "job.zav"},
          std::vector<std::string>{"--png", "job.zav", "/tmp/never.png"}}) {
        SCOPED_TRACE(arguments[0]);
        RunOptions options;
        options.program = site.zav;
        options.arguments = arguments;
        options.directory = site.work;
        options.asNobody = true;
        const ProgramRun run = runWith(options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, "zav: cannot open 'job.zav': Permission denied\n");
    }
}

TEST(SharedFolderFaults, AZavIniThatIsNoRegularFileIsLeftAlone) {
    TempDir outside;
    const std::string victim = outside.file("victim");
    // Its first bytes read as a negative position, which a usable zav.ini
    // would have replaced by the default.
    const std::string victimText = "\xff\xff\xff\xff and more";
    struct Case {
        const char* name;
        std::string linkTo;  // a symbolic link to this; empty: `type` instead
        mode_t type;
    };
    const Case cases[] = {
        {"a link to nowhere", outside.file("made"), S_IFLNK},
        {"a link to a file", victim, S_IFLNK},
        {"a FIFO", "", S_IFIFO},
        {"a folder", "", S_IFDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Site site;
        ASSERT_TRUE(writeFileText(victim, victimText));
        const std::string ini = site.file("zav.ini");
        int made = 0;
        if (!c.linkTo.empty()) made = ::symlink(c.linkTo.c_str(), ini.c_str());
        if (c.type == S_IFIFO) made = ::mkfifo(ini.c_str(), 0644);
        if (c.type == S_IFDIR) made = ::mkdir(ini.c_str(), 0755);
        ASSERT_EQ(made, 0);
        ASSERT_TRUE(writeFileText(site.file("job.zav"), "10\n"));

        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{}, std::vector<std::string>{"job.zav"}}) {
            const ProgramRun run = site.zavRun(arguments);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.standardError, "");
        }
        EXPECT_EQ(typeOf(ini), c.type);
        EXPECT_FALSE(fileExists(outside.file("made")));
        EXPECT_EQ(readFileText(victim), victimText);
    }
}

TEST(SharedFolderFaults, ResultsNeverGoThroughALinkPlantedInTheJobFolder) {
    Site site;
    TempDir outside;
    TempDir tmp;
    const std::string victim = outside.file("victim.txt");
    const std::string victimText = "the user's own file\n";
    ASSERT_TRUE(writeFileText(victim, victimText));
    std::string job;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "m" + std::to_string(i) + ".s1p";
        ASSERT_TRUE(writeMeasurementFile(site.file(name), constantSoil(20, 10)));
        job += name + "\n";
    }
    ASSERT_TRUE(writeFileText(site.file("job.zav"), job + "10\n"));

    // The neighbour: "zav.tmp" replanted as a link, now to the user's file,
    // now to a file that does not exist yet, for as long as zav runs.
    std::atomic<bool> stop{false};
    const std::string planted = site.file("zav.tmp");
    std::thread neighbour([&] {
        for (int i = 0; !stop; ++i) {
            ::unlink(planted.c_str());
            const std::string target = i % 2 == 0 ? victim : outside.file("new.txt");
            [[maybe_unused]] const int made = ::symlink(target.c_str(), planted.c_str());
            std::this_thread::yield();
        }
    });
    std::vector<ProgramRun> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(site.zavRun({"job.zav"}, tmp.path()));
    stop = true;
    neighbour.join();

    for (const ProgramRun& run : runs) {
        EXPECT_EQ(run.standardOutput,
                  std::string(heading) + " 10.0    4    20.0  20.0  20.0    10.0  10.0  10.0\n");
        EXPECT_EQ(run.standardError, "");
    }
    EXPECT_EQ(readFileText(victim), victimText);
    EXPECT_EQ(directoryEntries(outside.path()), std::vector<std::string>{"victim.txt"});
    EXPECT_TRUE(directoryEntries(tmp.path()).empty());  // the private folders are gone
}

// The table, --csv and --png alike: no folder is made for vok's results, so
// none is left behind.
TEST(SharedFolderFaults, AnInterruptedJobLeavesNothingBehind) {
    const std::vector<std::vector<std::string>> modes = {
        {"job.zav"}, {"--csv", "job.zav"}, {"--png", "job.zav", "job.png"}};
    for (const std::vector<std::string>& arguments : modes) {
        SCOPED_TRACE(arguments[0]);
        TempDir dir;
        TempDir tmp;
        // A vok that is still busy when zav is ended, and then writes.
        ASSERT_TRUE(writeFileText(dir.file("vok"),
                                  "#!/bin/sh\ntouch started\nsleep 0.5\n"
                                  "printf '1,2,3\\r\\n' > \"$2\"\n"));
        ASSERT_EQ(::chmod(dir.file("vok").c_str(), 0755), 0);
        ASSERT_TRUE(writeFileText(dir.file("zav"), readFileText(ZAV_PROGRAM)));
        ASSERT_EQ(::chmod(dir.file("zav").c_str(), 0755), 0);
        ASSERT_TRUE(writeFileText(dir.file("a.s1p"), ""));
        ASSERT_TRUE(writeFileText(dir.file("job.zav"), "a.s1p\n10\n"));

        RunOptions options;
        options.program = dir.file("zav");
        options.arguments = arguments;
        options.directory = dir.path();
        options.temporaryDirectory = tmp.path();
        TempDir capture;
        const pid_t zav = startWith(options, capture);
        ASSERT_GT(zav, 0);
        for (int i = 0; i < 400 && !fileExists(dir.file("started")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(directoryEntries(tmp.path()).empty());  // nothing there during the run
        ::kill(zav, SIGTERM);
        int status = 0;
        finish(zav, capture, &status);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        // The vok it left running writes into memory that goes with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_TRUE(directoryEntries(tmp.path()).empty());
        EXPECT_FALSE(fileExists(dir.file("zav.tmp")));
        EXPECT_FALSE(fileExists(dir.file("job.png")));
    }
}

// The processes running `program` (by the path of their executable).
int processesRunning(const std::string& program) {
    int count = 0;
    for (const std::string& entry : directoryEntries("/proc")) {
        if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/" + entry + "/exe", error);
        if (!error && executable == program) ++count;
    }
    return count;
}

// kill -KILL, which no program can answer, in the middle of a job of slow
// measurements (8192 points each): nothing of the job stays in the temporary
// folder or beside the job, whenever it comes. The moments are random; a
// failure prints the seed.
TEST(SharedFolderFaults, AKilledJobLeavesNothingBehind) {
    Site site;
    TempDir tmp;
    MeasurementPlan plan = constantSoil(20, 10);
    plan.points = 8192;
    ASSERT_TRUE(writeMeasurementFile(site.file("big.s1p"), plan));
    std::string job;
    for (int i = 0; i < 100; ++i) job += "big.s1p\n";
    ASSERT_TRUE(writeFileText(site.file("job.zav"), job + "10\n"));
    const std::vector<std::string> before = directoryEntries(site.work);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(100, 1500);  // ms; the whole job takes seconds
    const std::vector<std::vector<std::string>> modes = {{"job.zav"},
                                                         {"--csv", "job.zav"},
                                                         {"--png", "job.zav", "job.png"},
                                                         {"--nec", "job.zav", "job.nec"}};
    for (const std::vector<std::string>& arguments : modes) {
        for (int kill = 0; kill < 2; ++kill) {
            const int after = moment(random);
            SCOPED_TRACE(arguments[0] + " killed after " + std::to_string(after) + " ms");
            RunOptions options;
            options.program = site.zav;
            options.arguments = arguments;
            options.directory = site.work;
            options.temporaryDirectory = tmp.path();
            TempDir capture;
            const pid_t zav = startWith(options, capture);
            ASSERT_GT(zav, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(after));
            ::kill(zav, SIGKILL);
            int status = 0;
            finish(zav, capture, &status);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // The vok it was waiting for goes on alone; let it end.
            for (int i = 0; i < 500 && processesRunning(site.dir.file("bin/vok")) > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(directoryEntries(tmp.path()), std::vector<std::string>{});
            std::vector<std::string> expected = before;
            if (arguments.size() == 1) expected.push_back("zav.ini");  // the table's own file
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(directoryEntries(site.work), expected);
            ::unlink(site.file("zav.ini").c_str());
        }
    }
}

// vok's descriptor 3, where its results go, is a file in memory.
TEST(SharedFolderFaults, TheResultsGoThroughMemory) {
    Site site;
    const std::string vok = site.dir.file("bin/vok");
    ::unlink(vok.c_str());
    ASSERT_TRUE(writeFileText(vok, "#!/bin/sh\nreadlink /proc/$$/fd/3 > descriptor\n"));
    ASSERT_EQ(::chmod(vok.c_str(), 0755), 0);
    ASSERT_TRUE(writeFileText(site.file("a.s1p"), ""));
    ASSERT_TRUE(writeFileText(site.file("job.zav"), "a.s1p\n"));
    site.zavRun({"job.zav"});
    EXPECT_EQ(readFileText(site.file("descriptor")), "/memfd:zav-results (deleted)\n");
}

// A stand-in for vok beside zav that records its arguments, one per line, in
// "arguments" in the working directory and fails.
void useRecordingVok(const Site& site) {
    const std::string vok = site.dir.file("bin/vok");
    ::unlink(vok.c_str());
    ASSERT_TRUE(writeFileText(vok, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> arguments\nexit 1\n"));
    ASSERT_EQ(::chmod(vok.c_str(), 0755), 0);
}

TEST(SharedFolderFaults, WildcardLinesMatchOnlyFilesInTheWorkingDirectory) {
    Site site;
    useRecordingVok(site);
    for (const char* name : {"a.s1p", ".hidden.s1p", "sub/b.s1p"}) {
        if (std::string(name).rfind("sub/", 0) == 0) ::mkdir(site.file("sub").c_str(), 0755);
        ASSERT_TRUE(writeFileText(site.file(name), ""));
    }
    ASSERT_EQ(::mkdir(site.file("x.dir").c_str(), 0755), 0);
    ASSERT_TRUE(writeFileText(site.file("job.zav"),
                              "*.s1p\n"         // a.s1p: a measurement, handed to vok
                              "./?.s1?\n"       // the same, behind "./"
                              "sub/*.s1p\n"     // names a folder: no search there
                              "/*/*/*/*/*/*\n"  // nor through the whole disk
                              ".hid*\n"         // only hidden files match
                              "*.dir\n"         // only a folder matches
                              "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b\n"));
    const ProgramRun run = site.zavRun({"job.zav"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFileText(site.file("arguments")), "a.s1p\na.s1p\n");
}

TEST(SharedFolderFaults, WildcardLinesSearchingTheDiskEndAtOnce) {
    // Each line below once had every path of six (or more) levels collected
    // before any was tested: seconds and hundreds of megabytes per line.
    Site site;
    useRecordingVok(site);
    ASSERT_TRUE(writeFileText(site.file("a.s1p"), ""));
    std::string job;
    for (int i = 0; i < 300; ++i) job += "/*/*/*/*/*/*\n/*/*/*/*/*/*/*/*\n../*/*/*\n*/*/*/*\n";
    for (int i = 0; i < 12000; ++i) job += "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b\n";
    job += "a.s*\n";
    ASSERT_TRUE(writeFileText(site.file("job.zav"), job));
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = site.zavRun({"job.zav"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, heading);
    // A generous bound: what matters is that it does not grow with the disk.
    EXPECT_LT(took, std::chrono::seconds(10));
    // The work of one job is bounded: once it is spent, later wildcard lines
    // match nothing (here the last one, which alone would match a.s1p).
    EXPECT_EQ(readFileText(site.file("arguments")), "");
}

TEST(SharedFolderFaults, RunsThatCannotDeliverTheirResultsAreReportedInOneLine) {
    Site site;
    ASSERT_TRUE(writeMeasurementFile(site.file("a.s1p"), constantSoil(20, 10)));
    ASSERT_TRUE(writeMeasurementFile(site.file("b.s1p"), constantSoil(30, 5)));
    ASSERT_TRUE(writeFileText(site.file("broken.s1p"), "not a measurement\n"));
    ASSERT_TRUE(writeFileText(site.file("job.zav"), "a.s1p\nbroken.s1p\nb.s1p\n10\n"));
    const std::string nothing = std::string(heading) + " 10.0    0\n";
    const std::string brokenNote = "zav: broken.s1p: no header line in 'broken.s1p'\n";

    // No temporary directory: the results do not need one.
    ProgramRun run = site.zavRun({"job.zav"}, site.dir.file("missing"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput,
              std::string(heading) + " 10.0    2    20.0  25.1  30.0     5.0   8.2  10.0\n");
    EXPECT_EQ(run.standardError, brokenNote);

    // A limit on the size of the files it writes: every run that gets as far
    // as writing fails; the broken measurement fails on its own, is named
    // with its own reason and is not counted.
    RunOptions options;
    options.program = site.zav;
    options.arguments = {"job.zav"};
    options.directory = site.work;
    options.fileSizeLimit = 1000;  // above the table, below 60 points of results
    run = runWith(options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, nothing);
    EXPECT_EQ(run.standardError,
              brokenNote +
                  "zav: vok could not deliver the results of 2 measurements: cannot write "
                  "'/dev/fd/3': File too large\n");

    // No vok to start.
    ASSERT_EQ(::unlink(site.dir.file("bin/vok").c_str()), 0);
    run = site.zavRun({"job.zav"});
    EXPECT_EQ(run.standardOutput, nothing);
    EXPECT_EQ(run.standardError,
              "zav: vok could not deliver the results of 3 measurements: "
              "cannot start '" +
                  site.dir.file("bin/vok") + "': No such file or directory\n");
}

TEST(SharedFolderFaults, AJobFolderThisUserMayNotWriteStillGetsItsResults) {
    // Once the commonest reason for empty tables: the results were written
    // into the job's folder.
    Site site;
    TempDir tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
    ASSERT_TRUE(writeMeasurementFile(site.file("a.s1p"), constantSoil(20, 10)));
    ASSERT_TRUE(writeFileText(site.file("job.zav"), "a.s1p\n10\n"));
    ASSERT_EQ(::chmod(site.work.c_str(), 0555), 0);
    RunOptions options;
    options.program = site.zav;
    options.arguments = {"job.zav"};
    options.directory = site.work;
    options.temporaryDirectory = tmp.path();
    options.asNobody = true;
    const ProgramRun run = runWith(options);
    ::chmod(site.work.c_str(), 0755);
    EXPECT_EQ(run.standardOutput,
              std::string(heading) + " 10.0    1    20.0  20.0  20.0    10.0  10.0  10.0\n");
    EXPECT_EQ(run.standardError, "");
    EXPECT_TRUE(directoryEntries(tmp.path()).empty());
}

}  // namespace
