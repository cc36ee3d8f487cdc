// Files a save must treat with the user's intent: a write-protected vok.ini
// or results file, a symbolic link, a folder that takes no new file, links
// planted at temporary names while saves run, and a FIFO where vok.ini should
// be. Modes mean nothing to root, so the saves whose outcome a mode decides
// run as user nobody when the tests run as root.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "input/sweep.h"
#include "platform/regular_file.h"
#include "tests/support/test_files.h"
#include "vok/results_file.h"
#include "vok/session.h"
#include "vok/settings_file.h"

using namespace vok;

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// Gives a file or folder made by the test to the user the saves run as.
void giveToSaver(const std::string& path) {
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), nobody, nogroup), 0) << path;
    }
}

// Runs `step` in a child process as user nobody (when the tests run as root;
// otherwise as the user running them) and returns its exit code.
int runAsSaver(const std::function<int()>& step) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)) {
            ::_exit(126);
        }
        ::_exit(step());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    ino_t inode = 0;
    bool link = false;
};

FileState stateOf(const std::string& path) {
    FileState state;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return state;
    state.link = S_ISLNK(status.st_mode);
    if (::stat(path.c_str(), &status) != 0) return state;
    state.mode = status.st_mode & 07777;
    state.inode = status.st_ino;
    state.bytes = readFileText(path);
    return state;
}

std::unique_ptr<ShellState> settingsAt(const std::string& path, float readout) {
    auto shell = std::make_unique<ShellState>();
    shell->settingsPath = path;
    shell->load.measurementPath = "probe.s1p";
    shell->load.geometry.conductorKind = 1;
    shell->readoutFrequency = readout;
    return shell;
}

std::unique_ptr<Sweep> sweepOf(int points, double first) {
    auto sweep = std::make_unique<Sweep>();
    sweep->lastIndex = points - 1;
    for (int i = 0; i < points; ++i) {
        sweep->frequency[i] = first + i;
        sweep->permittivity[i] = 20;
        sweep->conductivity[i] = 10;
    }
    return sweep;
}

// A folder the saver owns, reachable by it, in a test folder everyone may enter.
struct SaverFolders {
    TempDir dir;
    SaverFolders() { ::chmod(dir.path().c_str(), 0755); }
    std::string folder(const std::string& name, mode_t mode) const {
        const std::string path = dir.file(name);
        ::mkdir(path.c_str(), 0700);
        giveToSaver(path);
        ::chmod(path.c_str(), mode);
        return path;
    }
    // A file the saver owns, with the given bytes and mode.
    std::string file(const std::string& path, const std::string& bytes, mode_t mode) const {
        writeFileText(path, bytes);
        giveToSaver(path);
        ::chmod(path.c_str(), mode);
        return path;
    }
};

// vok.ini that its user protected (mode 0444) is left exactly as it is, in a
// folder that takes new files and in one that does not; a vok.ini that is a
// symbolic link keeps the link and gets the file it names replaced, with that
// file's mode.
TEST(FilePermissionFaults, WriteProtectedSettingsAreLeftAndLinkedOnesReplacedWithTheirMode) {
    SaverFolders place;
    const std::string home = place.folder("home", 0755);
    const std::string kept = place.folder("kept", 0755);
    const std::string old = "old settings";
    for (const std::string& folder : {home, kept}) {
        SCOPED_TRACE(folder);
        const std::string path = place.file(folder + "/vok.ini", old, 0444);
        if (folder == kept) ::chmod(kept.c_str(), 0555);  // no new file in it
        const FileState before = stateOf(path);
        const auto shell = settingsAt(path, 42);
        EXPECT_EQ(runAsSaver([&] { return saveSettings(*shell) ? 1 : 0; }), 0)
            << "a write-protected vok.ini was saved";
        const FileState after = stateOf(path);
        EXPECT_EQ(after.bytes, old);
        EXPECT_EQ(after.mode, 0444u);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(directoryEntries(folder), std::vector<std::string>{"vok.ini"});
    }
    ::chmod(kept.c_str(), 0755);  // for the clean-up of a run that is not root's

    // A link, relative and in a chain, to a private file in another folder.
    const std::string real = place.folder("real", 0755);
    const std::string target = place.file(real + "/settings.bin", old, 0600);
    ASSERT_EQ(::symlink("../real/settings.bin", (home + "/middle").c_str()), 0);
    ASSERT_EQ(::symlink("middle", (home + "/linked.ini").c_str()), 0);
    giveToSaver(home + "/middle");
    giveToSaver(home + "/linked.ini");
    const auto shell = settingsAt(home + "/linked.ini", 77);
    std::string expected;
    writeSettings(expected, *shell);
    EXPECT_EQ(runAsSaver([&] { return saveSettings(*shell) ? 0 : 1; }), 0);
    const FileState after = stateOf(home + "/linked.ini");
    EXPECT_TRUE(after.link);
    EXPECT_EQ(stateOf(home + "/middle").link, true);
    EXPECT_EQ(after.bytes, expected);
    EXPECT_EQ(after.mode, 0600u);
    EXPECT_EQ(directoryEntries(real), std::vector<std::string>{"settings.bin"});
    EXPECT_EQ(directoryEntries(home),
              (std::vector<std::string>{"linked.ini", "middle", "vok.ini"}));
}

// Alt+E over a results file the user protected is refused and changes
// nothing; over a link, the file it names is replaced and keeps its mode.
TEST(FilePermissionFaults, ExportKeepsAProtectedFileAndFollowsALink) {
    SaverFolders place;
    const std::string folder = place.folder("data", 0755);
    const auto sweep = sweepOf(3, 1);
    auto shell = std::make_unique<ShellState>();
    shell->load.measurementPath = folder + "/probe.s1p";
    const std::string old = "older results\r\n";
    const std::string exported = place.file(folder + "/probe.txt", old, 0444);
    EXPECT_EQ(runAsSaver([&] { return exportResults(*shell, *sweep) ? 1 : 0; }), 0);
    EXPECT_EQ(stateOf(exported).bytes, old);
    EXPECT_EQ(stateOf(exported).mode, 0444u);

    const std::string elsewhere = place.folder("elsewhere", 0755);
    place.file(elsewhere + "/kept.txt", old, 0640);
    ASSERT_EQ(::unlink(exported.c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere + "/kept.txt").c_str(), exported.c_str()), 0);
    EXPECT_EQ(runAsSaver([&] { return exportResults(*shell, *sweep) ? 0 : 1; }), 0);
    EXPECT_TRUE(stateOf(exported).link);
    EXPECT_EQ(stateOf(exported).bytes, "1.000000,20,10\r\n2.000000,20,10\r\n3.000000,20,10\r\n");
    EXPECT_EQ(stateOf(exported).mode, 0640u);
    EXPECT_EQ(directoryEntries(elsewhere), std::vector<std::string>{"kept.txt"});
}

// While settings and results are saved again and again, a thread plants
// symbolic links to a file that must never change at every temporary name it
// can foresee or has seen: the names older versions used, names of the
// current pattern, and each temporary name it catches in a listing, planted
// again once it is gone. Every save succeeds and the linked file stays.
TEST(FilePermissionFaults, LinksPlantedAtTemporaryNamesAreNeverWrittenThrough) {
    TempDir dir;
    const std::string folder = dir.file("shared");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    const std::string victim = dir.file("victim");
    ASSERT_TRUE(writeFileText(victim, "must stay"));
    const std::string pid = std::to_string(::getpid());

    std::atomic<bool> stop = false;
    std::atomic<int> planted = 0;
    std::thread planter([&] {
        std::mt19937 random(7);
        const auto plant = [&](const std::string& name) {
            if (::symlink(victim.c_str(), (folder + "/" + name).c_str()) == 0) ++planted;
        };
        std::vector<std::string> seen;
        while (!stop) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                plant("vok.ini.tmp." + pid);
                plant(".out.txt." + pid + "-" + std::to_string(attempt) + ".tmp");
            }
            std::string guess = ".vok.ini.";
            for (int i = 0; i < 12; ++i) guess += static_cast<char>('a' + random() % 26);
            plant(guess + ".tmp");
            for (const std::string& name : seen) plant(name);  // gone by now: planted again
            seen.clear();
            DIR* entries = ::opendir(folder.c_str());
            if (entries == nullptr) continue;
            while (const dirent* entry = ::readdir(entries)) {
                const std::string name = entry->d_name;
                if (isReplaceTemporaryName(name, "vok.ini") ||
                    isReplaceTemporaryName(name, "out.txt"))
                    seen.push_back(name);
            }
            ::closedir(entries);
        }
    });

    const std::string settings = folder + "/vok.ini";
    const std::string results = folder + "/out.txt";
    bool allSaved = true;
    for (int round = 0; round < 150 && allSaved; ++round) {
        allSaved = saveSettings(*settingsAt(settings, static_cast<float>(round)));
        std::string error;
        allSaved =
            allSaved && saveResultsFile(results, *sweepOf(200, round), error, Durability::Passing);
        EXPECT_EQ(error, "");
    }
    stop = true;
    planter.join();
    EXPECT_TRUE(allSaved);
    EXPECT_GT(planted.load(), 0);
    EXPECT_EQ(readFileText(victim), "must stay");
    EXPECT_FALSE(stateOf(settings).link);
    EXPECT_FALSE(stateOf(results).link);
    auto shell = std::make_unique<ShellState>();
    shell->settingsPath = settings;
    readStartSettings(*shell, nullptr);
    EXPECT_EQ(shell->readoutFrequency, 149.0f);
    EXPECT_EQ(readFileText(results).substr(0, 22), "149.000000,20,10\r\n150.");
}

// Batch conversions run by the user (a copy of vok that everyone may reach),
// against results files the user's intent or the folder protects.
struct BatchRun {
    int exitCode = -1;
    std::string standardError;
};

BatchRun runVokAsSaver(const std::string& program, const std::string& measurement,
                       const std::string& results) {
    int err[2];
    BatchRun run;
    if (::pipe2(err, O_CLOEXEC) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err[1], 2);
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)) {
            ::_exit(126);
        }
        ::execl(program.c_str(), program.c_str(), measurement.c_str(), results.c_str(),
                static_cast<char*>(nullptr));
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

const char* const measurementText =
    "!Dimensions 300 20 80 10 2 1.5 0 0 mm d\n# MHz S RI R 50\n"
    "10 0.6261429509768064 -0.2774567509803575\n"
    "20 0.5 -0.3\n";

TEST(FilePermissionFaults, ResultsTheUserMayNotReplaceEndTheRunAndStayAsTheyWere) {
    SaverFolders place;
    const std::string program = place.dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    const std::string measurement = place.file(place.dir.file("probe.s1p"), measurementText, 0644);
    const std::string old = "an older results file\r\n";

    struct Case {
        const char* name;
        const char* folder;
        mode_t folderMode;
        mode_t fileMode;
        const char* message;
    };
    const Case cases[] = {
        // No temporary file can be made beside it: never written in place.
        {"read-only folder, writable older file", "locked", 0555, 0666, "vok: cannot create '"},
        {"write-protected file, writable folder", "open", 0755, 0444, "vok: cannot write '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = place.folder(c.folder, 0755);
        const std::string results = place.file(folder + "/old.txt", old, c.fileMode);
        ::chmod(folder.c_str(), c.folderMode);
        const FileState before = stateOf(results);
        const BatchRun run = runVokAsSaver(program, measurement, results);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, std::string(c.message) + results + "': Permission denied\n");
        const FileState after = stateOf(results);
        EXPECT_EQ(after.bytes, old);
        EXPECT_EQ(after.mode, c.fileMode);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(directoryEntries(folder), std::vector<std::string>{"old.txt"});
        ::chmod(folder.c_str(), 0755);
    }

    // A link to a results file in another folder: that file is replaced there,
    // keeps its mode, and the link stays.
    const std::string other = place.folder("other", 0755);
    const std::string kept = place.file(other + "/kept.txt", old, 0604);
    const std::string link = place.folder("links", 0755) + "/out.txt";
    ASSERT_EQ(::symlink(kept.c_str(), link.c_str()), 0);
    const BatchRun run = runVokAsSaver(program, measurement, link);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_TRUE(stateOf(link).link);
    EXPECT_EQ(stateOf(kept).mode, 0604u);
    EXPECT_EQ(parseResultsText(readFileText(kept)).size(), 2u);
    EXPECT_EQ(directoryEntries(other), std::vector<std::string>{"kept.txt"});
}

// In a sticky folder that everybody may write to (/tmp, a shared drop
// folder), a link that a neighbour planted at the results name is not
// followed, as the kernel would not follow it either: the file it names stays
// as it was. The user's own link there is followed.
TEST(FilePermissionFaults, ALinkPlantedInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting a neighbour's link needs root";
    SaverFolders place;
    const std::string program = place.dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    const std::string measurement = place.file(place.dir.file("probe.s1p"), measurementText, 0644);
    const std::string victim =
        place.file(place.folder("home", 0755) + "/victim.txt", "the user's file\n", 0644);
    const std::string shared = place.folder("shared", 01777);
    const std::string planted = shared + "/out.txt";
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), 1, 1), 0);  // the neighbour's (daemon)

    BatchRun run = runVokAsSaver(program, measurement, planted);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "vok: cannot create '" + planted + "': Permission denied\n");
    EXPECT_EQ(readFileText(victim), "the user's file\n");
    EXPECT_EQ(directoryEntries(shared), std::vector<std::string>{"out.txt"});
    // Nor when it leads to a device or a pipe, which would be written as it is.
    const std::string toDevice = shared + "/device.txt";
    ASSERT_EQ(::symlink("/dev/null", toDevice.c_str()), 0);
    ASSERT_EQ(::lchown(toDevice.c_str(), 1, 1), 0);
    EXPECT_EQ(runVokAsSaver(program, measurement, toDevice).standardError,
              "vok: cannot create '" + toDevice + "': Permission denied\n");

    ASSERT_EQ(::lchown(planted.c_str(), nobody, nogroup), 0);  // the user's own link
    run = runVokAsSaver(program, measurement, planted);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(parseResultsText(readFileText(victim)).size(), 2u);
    EXPECT_TRUE(stateOf(planted).link);
}

// The same neighbour's link standing for a folder of the path
// (/tmp/evil/out.txt with /tmp/evil leading to the user's own folder) is not
// followed either, also when the user reaches it through a link of the
// user's own; the user's own folder link there is followed.
TEST(FilePermissionFaults, AFolderLinkPlantedInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting a neighbour's link needs root";
    SaverFolders place;
    const std::string program = place.dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    const std::string measurement = place.file(place.dir.file("probe.s1p"), measurementText, 0644);
    const std::string home = place.folder("home", 0755);
    const std::string shared = place.folder("shared", 01777);
    const std::string evil = shared + "/evil";
    ASSERT_EQ(::symlink(home.c_str(), evil.c_str()), 0);
    ASSERT_EQ(::lchown(evil.c_str(), 1, 1), 0);  // the neighbour's (daemon)
    const std::string via = home + "/via";
    ASSERT_EQ(::symlink("../shared/evil/deeper/..", via.c_str()), 0);
    giveToSaver(via);
    ASSERT_EQ(::mkdir((home + "/deeper").c_str(), 0755), 0);
    giveToSaver(home + "/deeper");

    for (const std::string& results : {evil + "/out.txt", via + "/out.txt", evil + "/deeper/x"}) {
        SCOPED_TRACE(results);
        const BatchRun run = runVokAsSaver(program, measurement, results);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, "vok: cannot create '" + results + "': Permission denied\n");
        EXPECT_EQ(directoryEntries(home), (std::vector<std::string>{"deeper", "via"}));
        EXPECT_TRUE(directoryEntries(home + "/deeper").empty());
    }

    ASSERT_EQ(::lchown(evil.c_str(), nobody, nogroup), 0);  // the user's own link
    const BatchRun run = runVokAsSaver(program, measurement, via + "/out.txt");
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(parseResultsText(readFileText(home + "/out.txt")).size(), 2u);
}

// Ages a file (a link itself, not what it names) by two minutes, as if the
// save that made it had been killed then.
void ageByTwoMinutes(const std::string& path) {
    timespec then{};
    ::clock_gettime(CLOCK_REALTIME, &then);
    then.tv_sec -= 120;
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A save removes the temporary files that killed saves of the same file left,
// and nothing else: not the user's backups named like them, not names of an
// older or a slightly different pattern, not a file of another user, a link,
// a folder or a file with a second name, even when they are old.
TEST(FilePermissionFaults, TheSweepOfKilledSavesRemovesOnlyTheirTemporaryFiles) {
    SaverFolders place;
    const std::string program = place.dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    const std::string measurement = place.file(place.dir.file("probe.s1p"), measurementText, 0644);
    const std::string folder = place.folder("data", 0755);
    const std::string results = place.file(folder + "/r.txt", "older results\r\n", 0644);
    const std::string leftover = folder + "/.r.txt.LeftByAKill1.tmp";

    std::vector<std::string> kept = {
        "r.txt.tmp.1",
        "r.txt.tmp.20240101",
        ".r.txt.4242-0.tmp",
        ".r.txt.abcdefghijk.tmp",
        ".r.txt.abcdefghijklm.tmp",
        ".r.txt.abcdef-hijkl.tmp",
        ".r.txt.abcdefghijkl.tmp~",
        "r.txt.abcdefghijkl.tmp",
        ".r.txt.abcdefghijkl.TMP",
        ".s.txt.abcdefghijkl.tmp",
        ".r.txt.SaveUnderWay.tmp",  // young: perhaps a save under way
    };
    for (const std::string& name : kept) place.file(folder + "/" + name, "the user's\n", 0644);
    place.file(leftover, "a killed save's\n", 0644);
    place.file(folder + "/.r.txt.TwoNamesFile.tmp", "the user's\n", 0644);
    ASSERT_EQ(::link((folder + "/.r.txt.TwoNamesFile.tmp").c_str(), (folder + "/backup").c_str()),
              0);
    ASSERT_EQ(::symlink("backup", (folder + "/.r.txt.LinkToAFile1.tmp").c_str()), 0);
    giveToSaver(folder + "/.r.txt.LinkToAFile1.tmp");
    ASSERT_EQ(::mkdir((folder + "/.r.txt.AFolderHere1.tmp").c_str(), 0755), 0);
    giveToSaver(folder + "/.r.txt.AFolderHere1.tmp");
    kept.insert(kept.end(), {".r.txt.TwoNamesFile.tmp", "backup", ".r.txt.LinkToAFile1.tmp",
                             ".r.txt.AFolderHere1.tmp"});
    if (::geteuid() == 0) {  // the saver is nobody: a file of root's is another user's
        ASSERT_TRUE(writeFileText(folder + "/.r.txt.OtherOwner12.tmp", "root's\n"));
        kept.push_back(".r.txt.OtherOwner12.tmp");
    }
    for (const std::string& name : directoryEntries(folder)) {
        if (name != ".r.txt.SaveUnderWay.tmp") ageByTwoMinutes(folder + "/" + name);
    }

    const BatchRun run = runVokAsSaver(program, measurement, results);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(parseResultsText(readFileText(results)).size(), 2u);
    EXPECT_FALSE(fileExists(leftover));
    kept.push_back("r.txt");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(directoryEntries(folder), kept);
    EXPECT_EQ(readFileText(folder + "/r.txt.tmp.20240101"), "the user's\n");
}

// Reads a file as user nobody through the real setpriv, as its owner would.
ProgramRun readAsNobody(const std::string& path) {
    return runProgram("/usr/bin/setpriv",
                      {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/cat", path});
}

// Root (or anyone allowed to) saving over a user's results, CSV, picture or
// vok.ini in the user's private folder leaves the file the user's: same
// owner, group and mode, so the user still reads it.
TEST(FilePermissionFaults, ASaveByRootLeavesTheReplacedFileItsOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "replacing another user's file needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    SaverFolders place;
    const std::string measurement = place.file(place.dir.file("probe.s1p"), measurementText, 0644);
    const std::string folder = place.folder("private", 0700);  // nobody else may even enter
    struct Output {
        const char* name;
        std::vector<std::string> arguments;  // of vok; empty: vok.ini saved by the panel
    };
    const std::string results = folder + "/r.txt";
    const std::string csv = folder + "/r.csv";
    const std::string picture = folder + "/r.png";
    const std::string settings = folder + "/vok.ini";
    const Output outputs[] = {
        {"results", {measurement, results}},
        {"CSV", {"--csv", measurement, csv}},
        {"picture", {"--png", measurement, picture}},
        {"settings", {}},
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        const std::string path = output.arguments.empty() ? settings : output.arguments.back();
        place.file(path, "the user's older file\n", 0600);
        if (output.arguments.empty()) {
            ASSERT_TRUE(saveSettings(*settingsAt(path, 42)));
        } else {
            const ProgramRun run = runProgram(VOK_PROGRAM, output.arguments);
            ASSERT_EQ(run.exitCode, 0) << run.standardError;
        }
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, nobody);
        EXPECT_EQ(status.st_gid, nogroup);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        const std::string written = readFileText(path);
        EXPECT_NE(written, "the user's older file\n");
        const ProgramRun read = readAsNobody(path);
        EXPECT_EQ(read.exitCode, 0) << read.standardError;
        EXPECT_EQ(read.standardOutput, written);
    }
    EXPECT_EQ(directoryEntries(folder),
              (std::vector<std::string>{"r.csv", "r.png", "r.txt", "vok.ini"}));
}

// A set-user-ID or set-group-ID bit stays only with the owner or group it was
// set for: where the owner cannot be kept, the saver's copy does not become a
// set-user-ID file of the saver's, whatever group it keeps.
TEST(FilePermissionFaults, ASetUserIdBitIsNotHandedToAnotherOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of several owners need root";
    SaverFolders place;
    const std::string folder = place.folder("open", 0777);
    const gid_t daemonGroup = 1;
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool asRoot;  // else as nobody, also in group daemon
        uid_t ownerAfter;
        gid_t groupAfter;
        mode_t modeAfter;
    };
    const Case cases[] = {
        {"root keeps both", nobody, nogroup, 06755, true, nobody, nogroup, 06755},
        {"nobody keeps neither", 0, 0, 06777, false, nobody, nogroup, 0777},
        {"nobody keeps the group", 1, daemonGroup, 06775, false, nobody, daemonGroup, 02775},
    };
    const auto sweep = sweepOf(2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/tool";
        ASSERT_TRUE(writeFileText(path, "old\n"));
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const auto save = [&] {
            std::string error;
            return saveResultsFile(path, *sweep, error) ? 0 : 1;
        };
        if (c.asRoot) {
            ASSERT_EQ(save(), 0);
        } else {
            const pid_t child = ::fork();
            if (child == 0) {
                if (::setgroups(1, &daemonGroup) != 0 || ::setgid(nogroup) != 0 ||
                    ::setuid(nobody) != 0)
                    ::_exit(126);
                ::_exit(save());
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, c.ownerAfter);
        EXPECT_EQ(status.st_gid, c.groupAfter);
        EXPECT_EQ(status.st_mode & 07777, c.modeAfter);
        EXPECT_EQ(readFileText(path), "1.000000,20,10\r\n2.000000,20,10\r\n");
        ASSERT_EQ(::unlink(path.c_str()), 0);
    }
}

// A FIFO as vok.ini (beside a vok whose folder takes files, where vok looks
// first) is no settings file: the conversion neither waits for a writer nor
// takes anything from it, and gives what it gives without a vok.ini.
TEST(FilePermissionFaults, AFifoAsSettingsFileDoesNotBlockABatchRun) {
    TempDir dir;
    const std::string program = dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    ASSERT_TRUE(writeFileText(dir.file("probe.s1p"), measurementText));
    ASSERT_EQ(runProgram(program, {dir.file("probe.s1p"), dir.file("plain.txt")}).exitCode, 0);

    ASSERT_EQ(::mkfifo(dir.file("vok.ini").c_str(), 0644), 0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(program.c_str(), program.c_str(), dir.file("probe.s1p").c_str(),
                dir.file("out.txt").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        ::usleep(10000);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "vok waited for a writer of the FIFO";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFileText(dir.file("out.txt")), readFileText(dir.file("plain.txt")));
}

}  // namespace
