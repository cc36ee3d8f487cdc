// A save of vok.ini that is cut short by the death of the process, in the
// middle of writing or between writing and putting the new file in place,
// leaves the old settings file whole and at most one temporary file, which a
// later save removes once it is older than a minute; the next save succeeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "tests/support/test_files.h"
#include "vok/settings_file.h"

using namespace vok;

namespace {

volatile std::sig_atomic_t dieAtRename = 0;

}  // namespace

// Every renameat of this test binary passes through here, so that a child
// process can be killed at the moment the new settings file is complete and
// about to replace the old one. Without the flag it is the system's renameat.
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    if (dieAtRename != 0) ::kill(::getpid(), SIGKILL);
    return static_cast<int>(::syscall(SYS_renameat, fromFolder, from, toFolder, to));
}

namespace {

std::unique_ptr<ShellState> stateNamed(const std::string& settingsPath,
                                       const std::string& measurement, float buriedLength) {
    auto shell = std::make_unique<ShellState>();
    shell->settingsPath = settingsPath;
    shell->load.measurementPath = measurement;
    shell->load.geometry.buriedLength = buriedLength;
    shell->load.geometry.conductorKind = 1;
    shell->consoleWindowPosition = defaultConsolePosition;
    shell->readoutFrequency = 10;
    // A snapshot makes the file large enough to be cut in the middle.
    shell->saved.savedImageSize = 196612;
    shell->saved.savedImage[0] = 0x01;  // 512 pixels wide (512 * 8 + 1)
    shell->saved.savedImage[1] = 0x10;
    shell->saved.savedImage[3] = 0x01;  // 384 rows (0x180)
    shell->saved.savedImage[2] = 0x80;
    return shell;
}

struct StoredSettings {
    std::string measurementPath;
    float buriedLength = 0;
};

// Puts the file's times two minutes back, as if its save had been killed then.
void ageByTwoMinutes(const std::string& path) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 120;
    const timespec times[2] = {now, now};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

StoredSettings readBack(const std::string& settingsPath) {
    auto shell = std::make_unique<ShellState>();
    shell->settingsPath = settingsPath;
    readStartSettings(*shell, nullptr);
    return {shell->load.measurementPath, shell->load.geometry.buriedLength};
}

enum class Death { BeforeRename, WhileWriting };

struct InterruptedSave {
    const char* name;
    Death death;
    int signal;
};

TEST(SettingsSaveFaults, InterruptedSaveKeepsTheOldFileWhole) {
    const InterruptedSave saves[] = {
        {"killed between writing and renaming", Death::BeforeRename, SIGKILL},
        {"stopped by a full disk while writing", Death::WhileWriting, SIGXFSZ},
    };
    for (const InterruptedSave& save : saves) {
        SCOPED_TRACE(save.name);
        TempDir dir;
        const std::string path = dir.file("vok.ini");
        ASSERT_TRUE(saveSettings(*stateNamed(path, "old.s1p", 0.25f)));
        const std::string oldBytes = readFileText(path);
        ASSERT_GT(oldBytes.size(), 196612u);

        const auto next = stateNamed(path, "new.s1p", 0.5f);
        const pid_t child = ::fork();
        if (child == 0) {
            if (save.death == Death::BeforeRename) {
                dieAtRename = 1;
            } else {
                const rlimit limit{4096, 4096};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            saveSettings(*next);
            ::_exit(0);  // the save was not interrupted: the test fails below
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child's save ran to its end";
        EXPECT_EQ(WTERMSIG(status), save.signal);

        EXPECT_EQ(readFileText(path), oldBytes);
        const StoredSettings old = readBack(path);
        EXPECT_EQ(old.measurementPath, "old.s1p");
        EXPECT_EQ(old.buriedLength, 0.25f);

        // The interrupted save left at most its temporary file. The next save
        // keeps a young one (it could be another save under way) ...
        std::vector<std::string> left = directoryEntries(dir.path());
        ASSERT_LE(left.size(), 2u);
        ASSERT_EQ(left[left.size() - 1], "vok.ini");
        std::string leftover;
        if (left.size() == 2) {
            leftover = left[0];
            EXPECT_TRUE(isReplaceTemporaryName(leftover, "vok.ini")) << leftover;
        }
        ASSERT_TRUE(saveSettings(*next));
        const StoredSettings now = readBack(path);
        EXPECT_EQ(now.measurementPath, "new.s1p");
        EXPECT_EQ(now.buriedLength, 0.5f);
        EXPECT_EQ(directoryEntries(dir.path()), left);
        // ... and removes it once it is older than a minute.
        if (!leftover.empty()) ageByTwoMinutes(dir.file(leftover));
        ASSERT_TRUE(saveSettings(*next));
        EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"vok.ini"});
    }
}

// Saves killed at random moments, again and again: vok.ini always reads as
// one whole save, each killed save leaves at most one temporary file, and
// one save after they have aged clears them all.
TEST(SettingsSaveFaults, KilledSavesLeaveTemporariesThatTheNextSaveRemoves) {
    TempDir dir;
    const std::string path = dir.file("vok.ini");
    ASSERT_TRUE(saveSettings(*stateNamed(path, "0.s1p", 0)));
    std::mt19937 random(12345);
    constexpr int kills = 40;
    for (int k = 1; k <= kills; ++k) {
        SCOPED_TRACE(k);
        const auto next = stateNamed(path, std::to_string(k) + ".s1p", static_cast<float>(k));
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) saveSettings(*next);
        }
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, 4000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The settings are one save's, whole: an earlier one or this one.
        const StoredSettings stored = readBack(path);
        EXPECT_EQ(stored.measurementPath,
                  std::to_string(static_cast<int>(stored.buriedLength)) + ".s1p");
        EXPECT_LE(directoryEntries(dir.path()).size(), static_cast<std::size_t>(k + 1));
    }
    for (const std::string& name : directoryEntries(dir.path())) {
        if (name == "vok.ini") continue;
        EXPECT_TRUE(isReplaceTemporaryName(name, "vok.ini")) << name;
        ageByTwoMinutes(dir.file(name));
    }
    ASSERT_TRUE(saveSettings(*stateNamed(path, "last.s1p", 1)));
    EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"vok.ini"});
    EXPECT_EQ(readBack(path).measurementPath, "last.s1p");
}

}  // namespace
