// A save of vok.ini that is cut short by the death of the process, in the
// middle of writing or between writing and putting the new file in place,
// leaves the old settings file whole, and the next save still succeeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>

#include "tests/support/test_files.h"
#include "vok/settings_file.h"

namespace {

volatile std::sig_atomic_t dieAtRename = 0;

}  // namespace

// Every rename of this test binary passes through here, so that a child
// process can be killed at the moment the new settings file is complete and
// about to replace the old one. Without the flag it is the system's rename.
extern "C" int rename(const char* from, const char* to) noexcept {
    if (dieAtRename != 0) ::kill(::getpid(), SIGKILL);
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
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

        // The next regular save replaces the file and the leftover of the
        // interrupted one.
        ASSERT_TRUE(saveSettings(*next));
        const StoredSettings now = readBack(path);
        EXPECT_EQ(now.measurementPath, "new.s1p");
        EXPECT_EQ(now.buriedLength, 0.5f);
        EXPECT_FALSE(fileExists(path + ".tmp"));
    }
}

}  // namespace
