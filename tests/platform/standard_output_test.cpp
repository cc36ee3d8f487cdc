// vok and zav writing to a standard output that cannot take it all (the
// shell's "> file" on a full disk): every form they write there ends with exit
// code 1 and one line on standard error, never as a success beside an empty or
// cut file. Run as a user runs them, through the shell's redirection, to
// /dev/full and to a real small file system filled up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

struct OutputCase {
    const char* name;
    std::vector<std::string> command;  // program first
};

// The measurement and the job of the cases, in `dir`: enough points and
// frequencies that each table or file is larger than a page of memory.
std::vector<OutputCase> outputCases(const TempDir& dir) {
    MeasurementPlan plan;
    plan.points = 1000;
    EXPECT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    std::string job = "probe.s1p\n";
    for (int f = 1; f <= 100; ++f) job += std::to_string(f) + "\n";
    EXPECT_TRUE(writeFileText(dir.file("job.zav"), job));
    const std::string vok = VOK_PROGRAM;
    const std::string zav = ZAV_PROGRAM;
    std::string manyFrequencies = "1";
    for (int f = 2; f <= 99; ++f) manyFrequencies += "," + std::to_string(f);
    return {
        {"vok CSV", {vok, "--csv", "probe.s1p"}},
        {"vok results", {vok, "probe.s1p", "/dev/stdout"}},
        {"vok picture", {vok, "--png", "probe.s1p", "/dev/stdout"}},
        {"vok NEC cards", {vok, "--nec", "probe.s1p", "--at", manyFrequencies}},
        {"vok help", {vok, "--help"}},
        {"vok version", {vok, "--version"}},
        {"zav table", {zav, "job.zav"}},
        {"zav CSV", {zav, "--csv", "job.zav"}},
        {"zav picture", {zav, "--png", "job.zav", "/dev/stdout"}},
        {"zav NEC cards", {zav, "--nec", "job.zav"}},
        {"zav help", {zav, "--help"}},
        {"zav version", {zav, "--version"}},
    };
}

// The command run by the shell with its standard output sent to `output`.
ProgramRun runInto(const TempDir& dir, const OutputCase& c, const std::string& output) {
    std::vector<std::string> arguments = {"-c", "exec \"$@\" > \"$0\"", output};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    return runProgram("/bin/sh", arguments, dir.path());
}

// One line, naming the program and the reason.
void expectOneLineSaying(const ProgramRun& run, const OutputCase& c, const char* reason) {
    EXPECT_EQ(run.exitCode, 1);
    const std::string program = c.command[0] == VOK_PROGRAM ? "vok: " : "zav: ";
    EXPECT_EQ(run.standardError.rfind(program, 0), 0u) << run.standardError;
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
        << run.standardError;
    EXPECT_NE(run.standardError.find(reason), std::string::npos) << run.standardError;
}

TEST(StandardOutput, AFullDeviceEndsEveryFormWithOneLineAndExitCodeOne) {
    TempDir dir;
    for (const OutputCase& c : outputCases(dir)) {
        SCOPED_TRACE(c.name);
        const ProgramRun roomy = runInto(dir, c, dir.file("out"));
        EXPECT_EQ(roomy.exitCode, 0) << roomy.standardError;
        EXPECT_EQ(roomy.standardError, "");
        EXPECT_FALSE(readFileText(dir.file("out")).empty());
        expectOneLineSaying(runInto(dir, c, "/dev/full"), c, "No space left on device");
    }
}

// A small tmpfs, unmounted at the end; empty path when it cannot be mounted.
struct SmallDisk {
    std::string path;
    explicit SmallDisk(const std::string& where) {
        if (::mkdir(where.c_str(), 0755) == 0 &&
            ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0)
            path = where;
    }
    ~SmallDisk() {
        if (!path.empty()) ::umount2(path.c_str(), MNT_DETACH);
    }
    // Fills the disk with one file in whole pages, then gives back `pagesLeft`.
    void fill(int pagesLeft) const {
        const int file = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(file, 0);
        const std::string page(4096, 'x');
        off_t size = 0;
        while (::write(file, page.data(), page.size()) == static_cast<ssize_t>(page.size()))
            size += 4096;
        ASSERT_EQ(::ftruncate(file, size - 4096 * pagesLeft), 0);
        ::close(file);
    }
};

// On a file system that is full, or that has one page left for the output,
// nothing is reported as written that did not all arrive: either the whole
// output is there with exit code 0, or the run ends with exit code 1 and one
// line.
TEST(StandardOutput, AFullFileSystemEndsEveryFormWithOneLineAndExitCodeOne) {
    TempDir dir;
    const SmallDisk disk(dir.file("small"));
    if (disk.path.empty()) GTEST_SKIP() << "no permission to mount a tmpfs";
    const std::vector<OutputCase> cases = outputCases(dir);
    std::vector<std::string> whole;
    for (const OutputCase& c : cases) {
        ASSERT_EQ(runInto(dir, c, dir.file("out")).exitCode, 0) << c.name;
        whole.push_back(readFileText(dir.file("out")));
    }
    const std::string output = disk.path + "/out";
    for (const int pagesLeft : {0, 1}) {
        disk.fill(pagesLeft);
        int cut = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const OutputCase& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + ", pages left: " + std::to_string(pagesLeft));
            const ProgramRun run = runInto(dir, c, output);
            const bool complete = readFileText(output) == whole[i];
            if (pagesLeft == 0 || !complete || run.exitCode != 0) {
                expectOneLineSaying(run, c, "No space left on device");
                ++cut;
            }
            ::unlink(output.c_str());
        }
        // The tables, the CSV, the cards and the results are larger than a page.
        EXPECT_GE(cut, pagesLeft == 0 ? 12 : 5);
    }
}

}  // namespace
