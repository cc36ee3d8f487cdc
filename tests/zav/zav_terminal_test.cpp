// zav on a terminal (a pseudo-terminal here): title, colours and the final key
// wait; and the close handler, which saves "zav.ini" when zav is interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <thread>

#include "tests/support/test_files.h"
#include "tests/support/tmux_terminal.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

const std::string zavProgram = ZAV_PROGRAM;
const std::string vokProgram = VOK_PROGRAM;
const std::string defaultPosition("\x00\x03\xa0\x01", 4);

struct TerminalRun {
    std::string output;
    int status = 0;
    termios modeAtEnd{};  // the terminal's input mode after zav has ended
};

// Runs zav on a pseudo-terminal in `directory`; once `waitFor` has appeared in
// the output, sends `key` (repeatedly, until zav ends: the key wait discards
// what was typed before it began). The terminal's other side stays open here
// too, so that everything zav wrote before it ended can still be read.
TerminalRun runOnTerminal(const std::string& directory, const std::string& waitFor,
                          const std::string& key) {
    TerminalRun run;
    int master = -1;
    int terminal = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal available";
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        if (::login_tty(terminal) != 0 || ::chdir(directory.c_str()) != 0) _exit(127);
        ::execl(zavProgram.c_str(), zavProgram.c_str(), "job.zav", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) {
        ADD_FAILURE() << "cannot start zav";
        ::close(master);
        ::close(terminal);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    char buffer[4096];
    for (;;) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 100) > 0) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                run.output.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
        }
        if (ended) break;  // zav has ended and nothing more arrived
        ended = ::waitpid(child, &run.status, WNOHANG) == child;
        if (!ended && run.output.find(waitFor) != std::string::npos) {
            [[maybe_unused]] const ssize_t sent = ::write(master, key.data(), key.size());
        }
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "zav did not end";
            ::kill(child, SIGKILL);
            ::waitpid(child, &run.status, 0);
            break;
        }
    }
    ::tcgetattr(master, &run.modeAtEnd);
    ::close(terminal);
    ::close(master);
    return run;
}

TEST(ZavTerminal, TitleColoursAndAKeyToEnd) {
    TempDir dir;
    ASSERT_EQ(::symlink(vokProgram.c_str(), dir.file("vok").c_str()), 0);
    MeasurementPlan plan;
    plan.soil = {20, 10, 0, 0};
    ASSERT_TRUE(writeMeasurementFile(dir.file("a.s1p"), plan));
    ASSERT_TRUE(writeFileText(dir.file("job.zav"), "a.s1p\n10\n"));

    const TerminalRun run = runOnTerminal(dir.path(), "10.0\x1b[0m\r\n", "k");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find("\x1b]0;job\a"), std::string::npos);  // the job's name as title
    EXPECT_NE(
        run.output.find(" 10.0    1\x1b[90m    20.0 \x1b[0m 20.0\x1b[90m  20.0    10.0 \x1b[0m 10.0"
                        "\x1b[90m  10.0\x1b[0m\r\n"),
        std::string::npos);
    EXPECT_NE(run.output.rfind("\x1b[?25h"), std::string::npos);  // the cursor is shown again
    EXPECT_EQ(readFileText(dir.file("zav.ini")), defaultPosition);
    EXPECT_EQ(run.modeAtEnd.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(ZavTerminal, InterruptDuringTheKeyWaitSavesAndRestoresTheTerminal) {
    TempDir dir;
    ASSERT_TRUE(writeFileText(dir.file("job.zav"), "10\n"));
    const TerminalRun run = runOnTerminal(dir.path(), "Max\x1b[0m\r\n 10.0    0\r\n", "\x03");
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGINT);
    EXPECT_EQ(readFileText(dir.file("zav.ini")), defaultPosition);
    EXPECT_NE(run.output.rfind("\x1b[?25h"), std::string::npos);
    EXPECT_EQ(run.modeAtEnd.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST(ZavTerminal, TerminationDuringARunSavesThePosition) {
    TempDir dir;
    // A vok that takes its time, so that zav is waiting for it; zav runs from
    // the same folder so that this is the vok beside it.
    ASSERT_TRUE(writeFileText(dir.file("vok"), "#!/bin/sh\ntouch started\nexec sleep 5\n"));
    ASSERT_EQ(::chmod(dir.file("vok").c_str(), 0755), 0);
    ASSERT_TRUE(writeFileText(dir.file("zav"), readFileText(zavProgram)));
    ASSERT_EQ(::chmod(dir.file("zav").c_str(), 0755), 0);
    const std::string zavCopy = dir.file("zav");
    ASSERT_TRUE(writeFileText(dir.file("a.s1p"), ""));
    ASSERT_TRUE(writeFileText(dir.file("job.zav"), "a.s1p\n10\n"));

    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        if (::chdir(dir.path().c_str()) != 0) _exit(127);
        ::execl(zavCopy.c_str(), zavCopy.c_str(), "job.zav", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    for (int i = 0; i < 200 && !fileExists(dir.file("started")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(readFileText(dir.file("zav.ini")), "");  // created at start, written at the end
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(readFileText(dir.file("zav.ini")), defaultPosition);
}

// In a real terminal (tmux), as a user who typed the command meets it: the
// notes above the table, a job that cannot be read in one line with the key
// wait still there, the help screen for this system, and an option slip that
// ends at once.
TEST(ZavTerminal, WhatAUserSeesInATerminal) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    MeasurementPlan plan;
    plan.soil = {20, 10, 0, 0};
    ASSERT_TRUE(writeMeasurementFile(dir.file("a.s1p"), plan));
    ASSERT_TRUE(writeFileText(dir.file("site.zav"), "nort.s1p\na.s1p\n10\n"));
    TmuxTerminal terminal(tmux, dir.path());
    struct Case {
        std::vector<std::string> arguments;
        std::string shown;  // on the screen before the key
        bool waits;         // for a key before it ends
        int exitCode;
    };
    const Case cases[] = {
        {{"site.zav"},
         "zav: line 1: 'nort.s1p' is neither a file here nor a frequency\n\n"
         "                Permittivity        Conductivity\n"
         "  MHz    #     Min   Zav   Max     Min   Zav   Max\n"
         " 10.0    1    20.0  20.0  20.0    10.0  10.0  10.0\n",
         true,
         0},
        {{"sitee.zav"}, "zav: cannot open 'sitee.zav': No such file or directory\n", true, 1},
        {{}, " line, and run \"zav xxx.zav\" in a terminal. The\n", true, 0},
        // Ends at once (so its session too: its line is checked elsewhere).
        {{"site.zav", "-v"}, "", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ::unlink(dir.file("exit-code").c_str());
        terminal.start(dir.path(), c.arguments, {}, zavProgram);
        if (!c.shown.empty()) {
            EXPECT_TRUE(terminal.waitForScreen(c.shown)) << terminal.screen();
        }
        if (c.waits) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(fileExists(dir.file("exit-code")));
            terminal.keys({"k"});
        }
        EXPECT_EQ(terminal.waitForExit(dir.path()), c.exitCode);
    }
}

}  // namespace
