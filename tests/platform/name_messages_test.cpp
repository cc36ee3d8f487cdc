// File names holding a newline, an escape byte or a byte that is no UTF-8, as
// vok and zav meet them on the command line and in a job's folder: every failure stays
// one line on standard error, with the name's odd bytes escaped (\n, \x1b) and
// its UTF-8 as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

struct MessageCase {
    const char* why;
    std::vector<std::string> command;  // program first
    std::string line;  // the whole of standard error; empty: a line that shows the name
    int exitCode = 1;  // -1: any but 0
};

TEST(NameMessages, AnOddNameStaysOnOneLineEscaped) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 20;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    ASSERT_TRUE(writeFileText(dir.file("job.zav"), "probe.s1p\n10\n"));
    const std::string vok = VOK_PROGRAM;
    const std::string zav = ZAV_PROGRAM;
    const std::string odd = "bö\nse\x1b[2J\xff";
    const std::string shown = "bö\\nse\\x1b[2J\\xff";
    ASSERT_EQ(::mkdir(dir.file(odd + ".d").c_str(), 0755), 0);
    ASSERT_TRUE(writeFileText(dir.file(odd + ".d/job.zav"), "broken.s1p\n10\n"));
    ASSERT_TRUE(writeFileText(dir.file(odd + ".d/broken.s1p"), "not a measurement\n"));
    const MessageCase cases[] = {
        {"measurement",
         {vok, odd + ".s1p", "out.txt"},
         "vok: cannot open '" + shown + ".s1p': No such file or directory\n"},
        {"results",
         {vok, "probe.s1p", odd + "/out.txt"},
         "vok: cannot create '" + shown + "/out.txt': No such file or directory\n"},
        {"CSV",
         {vok, "--csv", odd + ".s1p"},
         "vok: cannot open '" + shown + ".s1p': No such file or directory\n"},
        {"picture",
         {vok, "--png", "probe.s1p", odd + "/p.png"},
         "vok: cannot create '" + shown + "/p.png': No such file or directory\n"},
        // A mistake of the command line: exit code 2.
        {"picture argument", {vok, "--png", "--size", odd, "probe.s1p", "p.png"}, "", 2},
        {"unknown option", {vok, "--" + odd, "probe.s1p"}, "", 2},
        {"probe", {vok, "--dimensions", "300 20 80 10 2 " + odd, "probe.s1p", "out.txt"}, "", 2},
        {"NEC cards",
         {vok, "--nec", "probe.s1p", odd + "/c.nec", "--at", "7"},
         "vok: cannot create '" + shown + "/c.nec': No such file or directory\n"},
        {"job file",
         {zav, "--csv", odd + ".zav"},
         "zav: cannot open '" + shown + ".zav': No such file or directory\n"},
        {"job picture",
         {zav, "--png", "job.zav", odd + "/p.png"},
         "zav: cannot create '" + shown + "/p.png': No such file or directory\n"},
        {"job NEC cards",
         {zav, "--nec", "job.zav", odd + "/c.nec"},
         "zav: cannot create '" + shown + "/c.nec': No such file or directory\n"},
        {"option", {zav, "--" + odd}, "", -1},
        // A job in a folder of that name: the measurement vok could not
        // convert is named, and the table is written all the same.
        {"job folder",
         {zav, "--csv", odd + ".d/job.zav"},
         "zav: " + shown + ".d/broken.s1p: no header line in '" + shown + ".d/broken.s1p'\n",
         0},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.why);
        const ProgramRun run = runProgram("/usr/bin/env", c.command, dir.path());
        if (c.exitCode >= 0) {
            EXPECT_EQ(run.exitCode, c.exitCode);
        } else {
            EXPECT_GT(run.exitCode, 0);
        }
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        if (!c.line.empty()) {
            EXPECT_EQ(run.standardError, c.line);
        } else {
            EXPECT_NE(run.standardError.find(shown), std::string::npos) << run.standardError;
        }
    }
}

}  // namespace
