// Batch runs of the real program on input that is not a measurement file: an
// endless pipe, binary bytes, a companion file the user may not read. Each
// ends with exit code 1, one line on standard error and no results file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/tmux_terminal.h"

namespace {

#ifdef VOK_PROGRAM

bool oneLine(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// Runs `producer | vok /dev/stdin OUT` through the shell. vok runs under
// timeout(1), so a hang fails the test (exit 124) instead of stalling it.
ProgramRun runOnPipe(const std::string& producer, const std::string& results) {
    return runProgram("/bin/sh",
                      {"-c",
                       producer + " | timeout 60 \"$0\" --dimensions '300 20 80 10 2 0 0 0 mm "
                                  "d' /dev/stdin \"$1\"",
                       VOK_PROGRAM, results});
}

TEST(FaultReader, EndlessInputEndsTheLoad) {
    TempDir dir;
    struct Case {
        const char* producer;
        const char* message;
    };
    const Case cases[] = {
        {"yes 'no header'", "vok: no header line in the first 67108864 bytes of '/dev/stdin'\n"},
        {"(echo '# MHz S RI R 50'; yes '1 0.5 0.1')",
         "vok: '/dev/stdin' goes on for 67108864 bytes without a new data point\n"},
        {"(echo '#FREQ MHz'; echo '1 50 -20'; yes '! comment')",
         "vok: '/dev/stdin' goes on for 67108864 bytes without a new data point\n"},
        {"(echo '# MHz S RI R 50'; yes '')",
         "vok: '/dev/stdin' goes on for 67108864 bytes without a new data point\n"},
        // Version 2: an information block, reference values and the lines
        // that continue a point, none of them ending.
        {"(printf '[Version] 2.0\\n# MHz S RI\\n[Begin Information]\\n'; yes '[Manufacturer] x')",
         "vok: '/dev/stdin' goes on for 67108864 bytes without a new data point\n"},
        {"(printf '[Version] 2.0\\n# MHz S RI\\n[Reference]\\n'; yes '50')",
         "vok: '/dev/stdin' goes on for 67108864 bytes without a new data point\n"},
        {"(printf '[Version] 2.0\\n# MHz S RI\\n[Number of Ports] 2\\n1\\n'; yes '0.5 0.1')",
         "vok: '/dev/stdin' goes on for 67108864 bytes without a new data point\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producer);
        const std::string results = dir.file("out.txt");
        const ProgramRun run = runOnPipe(c.producer, results);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_FALSE(fileExists(results));
    }
    // A pipe that ends is read as a file.
    const ProgramRun run = runOnPipe(
        "printf '# MHz S RI R 50\\n1 0.5 0.1\\n1 0.5 0.1\\n2 0.4 0.1\\n'", dir.file("out.txt"));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(parseResultsText(readFileText(dir.file("out.txt"))).size(), 2u);
}

TEST(FaultReader, BinaryFilesLoadNothing) {
    TempDir dir;
    std::mt19937_64 random(11);
    std::string noise(1 << 16, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    ASSERT_TRUE(writeFileText(dir.file("noise.s1p"), noise));
    for (const std::string& input :
         {dir.file("noise.s1p"), std::string(VOK_PROGRAM), std::string("/dev/urandom")}) {
        SCOPED_TRACE(input);
        const std::string results = dir.file("out.txt");
        const ProgramRun run = runProgram("/usr/bin/timeout", {"60", VOK_PROGRAM, input, results});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(oneLine(run.standardError)) << run.standardError;
        EXPECT_EQ(run.standardError, "vok: '" + input + "' is not a text file\n");
        EXPECT_FALSE(fileExists(results));
    }
}

// A companion file that is there but cannot be read would change the numbers
// silently: the load fails. Modes hold only for a user other than root, so
// vok runs as nobody when the test runs as root.
TEST(FaultReader, ACompanionFileThatCannotBeReadIsALoadFailure) {
    const bool root = ::geteuid() == 0;
    if (root && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: no user for whom file modes hold";
    TempDir dir;
    // Everyone may enter the directory and write results into it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string program = dir.file("vok");
    {
        // A copy in the directory: the build may lie where nobody cannot go.
        std::ifstream from(VOK_PROGRAM, std::ios::binary);
        std::ofstream to(program, std::ios::binary);
        to << from.rdbuf();
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::string measurement = dir.file("a.s1p");
    const std::string companion = dir.file("a.cm");
    const std::string results = dir.file("out.txt");
    ASSERT_TRUE(writeFileText(measurement,
                              "!Dimensions 300 20 80 10 2 0 0 0 mm d\n"
                              "# MHz S RI R 50\n1 0.2 0\n2 0.2 0\n"));
    ASSERT_EQ(::chmod(measurement.c_str(), 0644), 0);
    const auto run = [&] {
        if (!root) return runProgram(program, {measurement, results});
        return runProgram("/usr/bin/setpriv", {"--reuid=nobody", "--regid=nogroup",
                                               "--clear-groups", program, measurement, results});
    };

    // Without a companion file the measurement converts.
    ProgramRun done = run();
    ASSERT_EQ(done.exitCode, 0) << done.standardError;
    ASSERT_EQ(::unlink(results.c_str()), 0);

    ASSERT_TRUE(writeFileText(companion, "# MHz S RI R 50\n1 0.5 0\n2 0.5 0\n"));
    ASSERT_EQ(::chmod(companion.c_str(), 0), 0);
    done = run();
    EXPECT_EQ(done.exitCode, 1);
    EXPECT_EQ(done.standardError, "vok: cannot open '" + companion + "': Permission denied\n");
    EXPECT_FALSE(fileExists(results));

    // A directory of that name is no companion file either.
    ASSERT_EQ(::unlink(companion.c_str()), 0);
    ASSERT_EQ(::mkdir(companion.c_str(), 0755), 0);
    done = run();
    EXPECT_EQ(done.exitCode, 1);
    EXPECT_EQ(done.standardError, "vok: cannot open '" + companion + "': Is a directory\n");
    EXPECT_FALSE(fileExists(results));
    ::rmdir(companion.c_str());
}

// The panel shows a measurement whose companion cannot be read as it shows
// every failed load: its name in red. A directory stands in for the
// companion, since it cannot be read even by root.
TEST(FaultReader, ThePanelShowsAFailedCompanionAsAFailedLoad) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    // vok and the panel program it starts, with a settings file of their own.
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    ASSERT_TRUE(writeFileText(dir.file("a.s1p"), "# MHz S RI R 50\n1 0.2 0\n2 0.2 0\n"));
    TmuxTerminal terminal(tmux, dir.path());
    // The name's row, with colours, once the panel has drawn it (up to 10 s).
    const auto nameRow = [&] {
        std::string row;
        TmuxTerminal::waitUntil([&] {
            row = terminal.run({"capture-pane", "-p", "-e", "-t", "vok", "-S", "1", "-E", "1"})
                      .standardOutput;
            return row.find("a.s1p") != std::string::npos;
        });
        return row;
    };
    const std::vector<std::string> environment = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                  "TERM=xterm-256color"};
    ASSERT_EQ(::mkdir(dir.file("a.cm").c_str(), 0755), 0);
    terminal.start(dir.path(), {"a.s1p"}, environment);
    const std::string failed = nameRow();
    terminal.run({"kill-server"});
    ::rmdir(dir.file("a.cm").c_str());
    terminal.start(dir.path(), {"a.s1p"}, environment);
    const std::string loaded = nameRow();
    terminal.run({"kill-server"});
    EXPECT_NE(failed.find("\x1b[91ma.s1p"), std::string::npos) << failed;
    EXPECT_NE(loaded.find("a.s1p"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("\x1b[91m"), std::string::npos) << loaded;
}

#endif

}  // namespace
