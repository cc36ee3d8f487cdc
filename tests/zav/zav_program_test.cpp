// The built zav running the built vok over measurements made from the probe
// model for known soils, checked by whole tables; a recording stand-in for vok
// shows exactly which arguments zav hands over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

const std::string zavProgram = ZAV_PROGRAM;
const std::string vokProgram = VOK_PROGRAM;

// Soil with the same permittivity and conductivity at every frequency, so
// that vok's results, and with them the table, are known in advance.
MeasurementPlan constantSoil(double permittivity, double conductivity) {
    MeasurementPlan plan;
    plan.soil = {permittivity, conductivity, 0, 0};
    plan.points = 60;
    plan.startMhz = 0.3;
    plan.stopMhz = 50;
    return plan;
}

const char* const heading =
    "\n"
    "                Permittivity        Conductivity\n"
    "  MHz    #     Min   Zav   Max     Min   Zav   Max\n";

// A working directory holding the measurements, the job, zav and the vok
// beside it.
struct Site {
    TempDir dir;

    Site() {
        EXPECT_TRUE(writeFileText(dir.file("zav"), readFileText(zavProgram)));
        EXPECT_EQ(::chmod(dir.file("zav").c_str(), 0755), 0);
    }

    void useRealVok() { ASSERT_EQ(::symlink(vokProgram.c_str(), dir.file("vok").c_str()), 0); }
    // A stand-in that appends its arguments, one per line, to "arguments" and
    // exits with `exitCode` without writing any results.
    void useRecordingVok(int exitCode) {
        ASSERT_TRUE(
            writeFileText(dir.file("vok"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> arguments\nexit " +
                                               std::to_string(exitCode) + "\n"));
        ASSERT_EQ(::chmod(dir.file("vok").c_str(), 0755), 0);
    }
    void measurement(const std::string& name, const MeasurementPlan& plan) {
        ASSERT_TRUE(writeMeasurementFile(dir.file(name), plan));
    }
    ProgramRun zav(const std::string& jobText) {
        EXPECT_TRUE(writeFileText(dir.file("job.zav"), jobText));
        return runProgram(dir.file("zav"), {"job.zav"}, dir.path());
    }
};

const char* const csvHeading =
    "frequency_mhz,count,permittivity_min,permittivity_avg,permittivity_max,"
    "conductivity_min_ms_per_m,conductivity_avg_ms_per_m,conductivity_max_ms_per_m\n";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        result.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return result;
}

std::string packedBytes(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

TEST(ZavProgram, PrintsMinimumVectorAverageAndMaximumPerFrequency) {
    Site site;
    site.useRealVok();
    site.measurement("a.s1p", constantSoil(20, 10));
    site.measurement("b.s1p", constantSoil(30, 5));
    ASSERT_TRUE(writeFileText(site.dir.file("broken.s1p"), "not a measurement\n"));
    const ProgramRun run = site.zav(
        "a.s1p 1\n"
        "broken.s1p\n"  // vok fails on it: skipped
        "b.s1p\t3\r\n"
        "10\n0.5\n"
        "100\n"  // above every measurement
        "0.2\n"  // below every measurement
        "100 2\n"
        "nort.s1p\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, std::string(heading) +
                                      " 10.0    2    20.0  27.6  30.0     5.0   6.7  10.0\n"
                                      " .500    2    20.0  27.6  30.0     5.0   6.7  10.0\n"
                                      "100.0    0\n"
                                      " .200    0\n");
    // What was skipped is named: the lines zav could not use, the measurement
    // vok could not convert with vok's reason.
    EXPECT_EQ(run.standardError,
              "zav: line 8: '100 2' is neither a file here nor a frequency\n"
              "zav: line 9: 'nort.s1p' is neither a file here nor a frequency\n"
              "zav: broken.s1p: no header line in 'broken.s1p'\n");
    EXPECT_FALSE(fileExists(site.dir.file("zav.tmp")));
    EXPECT_EQ(readFileText(site.dir.file("zav.ini")), packedBytes(27263744));
}

// A pattern line is measured on the file it matches, with its weight.
TEST(ZavProgram, APatternLineMeasuresTheFileItMatches) {
    Site site;
    site.useRealVok();
    site.measurement("north-2026-12-01.s1p", constantSoil(20, 10));
    site.measurement("b.s1p", constantSoil(30, 5));
    EXPECT_EQ(site.zav("north-*.s1p 1\nb.s1p 3\n10\n").standardOutput,
              site.zav("north-2026-12-01.s1p 1\nb.s1p 3\n10\n").standardOutput);
    EXPECT_EQ(site.zav("north-20?6-1?-0?.s1p\n10\n").standardOutput,
              std::string(heading) + " 10.0    1    20.0  20.0  20.0    10.0  10.0  10.0\n");
}

TEST(ZavProgram, WeightZeroCountsOnlyInMinimumAndMaximum) {
    Site site;
    site.useRealVok();
    site.measurement("a.s1p", constantSoil(20, 10));
    site.measurement("b.s1p", constantSoil(30, 5));
    EXPECT_EQ(site.zav("a.s1p x\nb.s1p 2\n15\n").standardOutput,
              std::string(heading) + " 15.0    2    20.0  30.0  30.0     5.0   5.0  10.0\n");
    // With no weight at all there is no average to show: its cells stay
    // blank, and standard error says why.
    const ProgramRun run = site.zav("a.s1p 0\n15\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput,
              std::string(heading) + " 15.0    1    20.0        20.0    10.0        10.0\n");
    EXPECT_EQ(run.standardError,
              "zav: 15 MHz: no average, since the weights of its measurements sum to 0\n");
}

TEST(ZavProgram, NamesWithBlanksAndShellCharactersAreMeasuredAsOneArgument) {
    const std::string odd = "my site; $(touch x) `touch y` 'q' \"dq\".s1p";
    Site site;
    site.useRealVok();
    site.measurement(odd, constantSoil(25, 8));
    site.measurement("-lead.s1p", constantSoil(25, 8));
    EXPECT_EQ(site.zav(odd + "\n-lead.s1p\n10\n").standardOutput,
              std::string(heading) + " 10.0    2    25.0  25.0  25.0     8.0   8.0   8.0\n");
    EXPECT_FALSE(fileExists(site.dir.file("x")));
    EXPECT_FALSE(fileExists(site.dir.file("y")));

    Site recorded;
    recorded.useRecordingVok(0);
    ASSERT_TRUE(writeFileText(recorded.dir.file(odd), ""));
    ASSERT_TRUE(writeFileText(recorded.dir.file("-lead.s1p"), ""));
    recorded.zav(odd + " 2\n-lead.s1p\n");
    const std::vector<std::string> arguments = lines(readFileText(recorded.dir.file("arguments")));
    // The results, and the list of the points where no soil fits, go to
    // descriptors that vok inherits (files in memory).
    EXPECT_EQ(arguments,
              (std::vector<std::string>{odd, "/dev/fd/3", "--unfit", "/dev/fd/4", "./-lead.s1p",
                                        "/dev/fd/3", "--unfit", "/dev/fd/4"}));
}

// zav --dimensions TEXT hands the probe to every vok run, in front of the
// measurement, in every mode.
TEST(ZavProgram, DimensionsGoToEveryVokRun) {
    const std::string probe = "300 20 80 10 2 0 0 0 mm d";
    const std::vector<std::vector<std::string>> forms = {
        {"--dimensions", probe, "job.zav"},
        {"--csv", "job.zav", "--dimensions=" + probe},
        {"--png", "--dimensions", probe, "job.zav", "job.png"},
    };
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form[0]);
        Site site;
        site.useRecordingVok(1);
        ASSERT_TRUE(writeFileText(site.dir.file("a.s1p"), ""));
        ASSERT_TRUE(writeFileText(site.dir.file("b c.s1p"), ""));
        ASSERT_TRUE(writeFileText(site.dir.file("job.zav"), "a.s1p\nb c.s1p 2\n10\n"));
        runProgram(site.dir.file("zav"), form, site.dir.path());
        EXPECT_EQ(lines(readFileText(site.dir.file("arguments"))),
                  (std::vector<std::string>{"--dimensions", probe, "a.s1p", "/dev/fd/3", "--unfit",
                                            "/dev/fd/4", "--dimensions", probe, "b c.s1p",
                                            "/dev/fd/3", "--unfit", "/dev/fd/4"}));
    }
}

// Names in a job are relative to the job file's folder, so that the job can
// be run from anywhere; absolute names are used as they are.
TEST(ZavProgram, MeasurementNamesAreRelativeToTheJobFilesFolder) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("work").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    ASSERT_TRUE(writeMeasurementFile(dir.file("work/a.s1p"), constantSoil(20, 10)));
    ASSERT_TRUE(writeMeasurementFile(dir.file("work/north-2026.s1p"), constantSoil(30, 5)));
    ASSERT_TRUE(writeMeasurementFile(dir.file("elsewhere/c.s1p"), constantSoil(40, 20)));
    // Files of the same names in the working folder must not be taken instead.
    ASSERT_TRUE(writeMeasurementFile(dir.file("a.s1p"), constantSoil(90, 90)));
    ASSERT_TRUE(writeMeasurementFile(dir.file("north-2026.s1p"), constantSoil(90, 90)));
    ASSERT_TRUE(writeFileText(dir.file("work/site.zav"),
                              "a.s1p\nnorth-*.s1p\n" + dir.file("elsewhere/c.s1p") + "\n10\n"));
    const std::string expected =
        std::string(heading) + " 10.0    3    20.0  30.4  40.0     5.0  11.6  20.0\n";
    for (const std::string& job : {std::string("work/site.zav"), dir.file("work/site.zav"),
                                   std::string("./work/../work/site.zav")}) {
        SCOPED_TRACE(job);
        const ProgramRun run = runProgram(zavProgram, {job}, dir.path());
        EXPECT_EQ(run.standardOutput, expected);
        EXPECT_EQ(run.standardError, "");
        const std::string csv = runProgram(zavProgram, {"--csv", job}, dir.path()).standardOutput;
        EXPECT_EQ(csv.substr(std::string(csvHeading).size(), 5), "10,3,") << csv;
    }
    // In the job's own folder, as a double-click runs it, the same table.
    EXPECT_EQ(runProgram(zavProgram, {"site.zav"}, dir.file("work")).standardOutput, expected);
    EXPECT_EQ(runProgram(zavProgram, {"./site.zav"}, dir.file("work")).standardOutput, expected);
    // A misspelt name is named as the job wrote it, and a failed conversion by
    // the name vok was given.
    ASSERT_TRUE(writeFileText(dir.file("work/broken.s1p"), "not a measurement\n"));
    ASSERT_TRUE(writeFileText(dir.file("work/site.zav"), "nort.s1p\nbroken.s1p\n10\n"));
    EXPECT_EQ(runProgram(zavProgram, {"work/site.zav"}, dir.path()).standardError,
              "zav: line 1: 'nort.s1p' is neither a file here nor a frequency\n"
              "zav: work/broken.s1p: no header line in 'work/broken.s1p'\n");
    // A picture named like a measurement of the job is refused there too.
    ASSERT_TRUE(writeFileText(dir.file("work/site.zav"), "a.s1p\n10\n"));
    const ProgramRun refused =
        runProgram(zavProgram, {"--png", "work/site.zav", "work/a.s1p"}, dir.path());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.standardError,
              "zav: 'work/a.s1p' is a measurement of the job; it is left as it is\n");
    const ProgramRun cards =
        runProgram(zavProgram, {"--nec", "work/site.zav", "work/a.s1p"}, dir.path());
    EXPECT_EQ(cards.exitCode, 1);
    EXPECT_EQ(cards.standardError,
              "zav: 'work/a.s1p' is a measurement of the job; it is left as it is\n");
}

// vok's count of the points where no soil fits, named by measurement with
// the rows of the table those points enter; the table counts them as always.
TEST(ZavProgram, MeasurementsWhereNoSoilFitsSomePointsAreNamed) {
    Site site;
    site.useRealVok();
    site.measurement("north.s1p", constantSoil(20, 10));
    // A probe that reads as a pure inductance: no soil gives that.
    std::string text = "!Dimensions 300 20 80 10 2 0 0 0 mm d\n# MHz S RI R 50\n";
    for (const char* frequency : {"1", "2", "5", "10", "20", "50"})
        text += std::string(frequency) + " 0 0.9\n";
    ASSERT_TRUE(writeFileText(site.dir.file("coil.s1p"), text));
    const ProgramRun direct = runProgram(vokProgram, {"coil.s1p", "/dev/null"}, site.dir.path());
    ASSERT_EQ(direct.exitCode, 0);
    ASSERT_EQ(direct.standardError.rfind("vok: no soil fits the measurement at ", 0), 0u)
        << direct.standardError;
    const ProgramRun run = site.zav("coil.s1p\nnorth.s1p\n10\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError,
              "zav: coil.s1p: no soil fits at 6 of 6 points, which enter the row of 10 MHz\n");
    EXPECT_NE(run.standardOutput.find(" 10.0    2"), std::string::npos) << run.standardOutput;
}

TEST(ZavProgram, AnOldResultsFileIsNeverTakenForANewRun) {
    Site site;
    site.useRecordingVok(0);  // succeeds without writing results
    ASSERT_TRUE(writeFileText(site.dir.file("a.s1p"), ""));
    ASSERT_TRUE(writeFileText(site.dir.file("zav.tmp"), "10.000000,99,99\r\n20.000000,99,99\r\n"));
    EXPECT_EQ(site.zav("a.s1p\n15\n").standardOutput, std::string(heading) + " 15.0    0\n");

    // Nor the results of the run before, left where this run should have
    // written its own.
    ASSERT_TRUE(writeFileText(site.dir.file("b.s1p"), ""));
    ASSERT_TRUE(writeFileText(
        site.dir.file("vok"),
        "#!/bin/sh\ncase \"$1\" in a.s1p) printf '10,5,5\\r\\n20,5,5\\r\\n' > \"$2\" ;; esac\n"));
    EXPECT_EQ(site.zav("a.s1p\nb.s1p\n15\n").standardOutput,
              std::string(heading) + " 15.0    1     5.0   5.0   5.0     5.0   5.0   5.0\n");

    // A vok that crashes after writing results: they are not used either.
    ASSERT_TRUE(
        writeFileText(site.dir.file("vok"),
                      "#!/bin/sh\nprintf '10,5,5\\r\\n20,5,5\\r\\n' > \"$2\"\nkill -SEGV $$\n"));
    EXPECT_EQ(site.zav("a.s1p\n15\n").standardOutput, std::string(heading) + " 15.0    0\n");

    // Of a run's results only the first 8 MiB are read: two records that end
    // just within them count, the same two just behind them do not.
    for (const auto& [padding, count] : {std::pair{(8 << 20) - 16, 1}, std::pair{8 << 20, 0}}) {
        SCOPED_TRACE(padding);
        ASSERT_TRUE(writeFileText(site.dir.file("vok"),
                                  "#!/bin/sh\nhead -c " + std::to_string(padding) +
                                      " /dev/zero | tr '\\000' '\\n' > \"$2\"\n"
                                      "printf '10,5,5\\r\\n20,5,5\\r\\n' >> \"$2\"\n"));
        EXPECT_EQ(site.zav("a.s1p\n15\n").standardOutput.substr(std::string(heading).size(), 10),
                  " 15.0    " + std::to_string(count));
    }
}

TEST(ZavProgram, FindsVokBesideItselfFirstAndSkipsEverythingWithoutOne) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("work").c_str(), 0755), 0);
    ASSERT_TRUE(writeFileText(dir.file("bin/zav"), readFileText(zavProgram)));
    ASSERT_EQ(::chmod(dir.file("bin/zav").c_str(), 0755), 0);
    ASSERT_TRUE(writeMeasurementFile(dir.file("work/a.s1p"), constantSoil(20, 10)));
    ASSERT_TRUE(writeFileText(dir.file("work/job.zav"), "a.s1p\n10\n"));

    EXPECT_EQ(runProgram(dir.file("bin/zav"), {"job.zav"}, dir.file("work")).standardOutput,
              std::string(heading) + " 10.0    0\n");
    ASSERT_EQ(::symlink(vokProgram.c_str(), dir.file("bin/vok").c_str()), 0);
    EXPECT_EQ(runProgram(dir.file("bin/zav"), {"job.zav"}, dir.file("work")).standardOutput,
              std::string(heading) + " 10.0    1    20.0  20.0  20.0    10.0  10.0  10.0\n");

    // A program named vok planted in the job's folder is never started while
    // zav has its own.
    ASSERT_TRUE(writeFileText(dir.file("work/vok"), "#!/bin/sh\ntouch planted\nexit 1\n"));
    ASSERT_EQ(::chmod(dir.file("work/vok").c_str(), 0755), 0);
    EXPECT_EQ(runProgram(dir.file("bin/zav"), {"job.zav"}, dir.file("work")).standardOutput,
              std::string(heading) + " 10.0    1    20.0  20.0  20.0    10.0  10.0  10.0\n");
    EXPECT_FALSE(fileExists(dir.file("work/planted")));
}

TEST(ZavProgram, LimitsEndTheJobBeforeAnyRun) {
    Site site;
    site.useRecordingVok(0);
    ASSERT_TRUE(writeFileText(site.dir.file("a.s1p"), ""));
    std::string files;
    for (int i = 0; i <= 100; ++i) files += "a.s1p\n";
    std::string frequencies;
    for (int i = 0; i <= 100; ++i) frequencies += std::to_string(i + 1) + "\n";
    EXPECT_EQ(site.zav(files).standardOutput, "Too many files\n");
    EXPECT_EQ(site.zav("a.s1p\n" + frequencies).standardOutput, "Too many frequencies\n");
    EXPECT_FALSE(fileExists(site.dir.file("arguments")));
}

// A job file that cannot be read is one line and exit code 1 in every form,
// with nothing on standard output.
TEST(ZavProgram, AJobFileThatCannotBeReadIsOneLineAndExitCodeOne) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder.zav").c_str(), 0755), 0);
    struct Case {
        std::string job;
        std::string line;
    };
    const Case cases[] = {
        {"sitee.zav", "zav: cannot open 'sitee.zav': No such file or directory\n"},
        {"folder.zav", "zav: cannot open 'folder.zav': Is a directory\n"},
        {"/proc/self/mem", "zav: cannot read '/proc/self/mem': Input/output error\n"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{c.job}, std::vector<std::string>{"--csv", c.job},
              std::vector<std::string>{"--png", c.job, "out.png"}}) {
            SCOPED_TRACE(form[0] + " " + c.job);
            const ProgramRun run = runProgram(zavProgram, form, dir.path());
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardOutput, "");
            EXPECT_EQ(run.standardError, c.line);
        }
    }
    EXPECT_FALSE(fileExists(dir.file("out.png")));
}

TEST(ZavProgram, HelpTextAndTheConsolePositionFile) {
    TempDir dir;
    // A stored position and bytes behind it stay as they were.
    const std::string stored = packedBytes(6619128) + "extra";
    ASSERT_TRUE(writeFileText(dir.file("zav.ini"), stored));
    const ProgramRun run = runProgram(zavProgram, {}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput,
              "\n"
              " Create xxx.zav with a list of measurement files\n"
              " and a list of frequencies in MHz, one item per\n"
              " line, and run \"zav xxx.zav\" in a terminal. The\n"
              " files are found beside xxx.zav. Once zav is\n"
              " installed, double-clicking xxx.zav in the file\n"
              " manager runs it in a terminal window too. zav\n"
              " calls vok for each file and displays minimum,\n"
              " average, and maximum permittivity and conductivity\n"
              " for each frequency. Follow any filename with an\n"
              " optional averaging weight, which defaults to 1.\n"
              " \"zav --help\" and \"man zav\" tell more.\n");
    EXPECT_EQ(readFileText(dir.file("zav.ini")), stored);

    // A negative position (a window above the screen) is replaced by the default.
    ASSERT_TRUE(writeFileText(dir.file("zav.ini"), packedBytes(static_cast<std::uint32_t>(-5))));
    runProgram(zavProgram, {}, dir.path());
    EXPECT_EQ(readFileText(dir.file("zav.ini")), packedBytes(27263744));
}

TEST(ZavProgram, HelpVersionAndArgumentSlips) {
    TempDir dir;
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun help = runProgram(zavProgram, {"site.zav", option}, dir.path());
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.standardOutput.rfind("Usage: zav", 0), 0u);
    }
    for (const char* option : {"--version", "-V"}) {
        const ProgramRun version = runProgram(zavProgram, {option}, dir.path());
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.standardOutput.rfind("zav ", 0), 0u);
    }
    // An argument that looks like an option but is none of zav's: exit code 2
    // and one line, before anything is read, run or written.
    ASSERT_TRUE(writeFileText(dir.file("job.zav"), "10\n"));
    struct Slip {
        std::vector<std::string> arguments;
        const char* option;
    };
    const Slip slips[] = {{{"-x"}, "-x"},
                          {{"job.zav", "-v"}, "-v"},
                          {{"--cvs", "job.zav"}, "--cvs"},
                          {{"--csv", "job.zav", "-q"}, "-q"}};
    for (const Slip& slip : slips) {
        SCOPED_TRACE(slip.option);
        const ProgramRun run = runProgram(zavProgram, slip.arguments, dir.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, "zav: unknown option '" + std::string(slip.option) +
                                         "' (zav --help lists them)\n");
    }
    EXPECT_FALSE(fileExists(dir.file("zav.ini")));
    // "--" ends the options: a job file whose name starts with "-".
    ASSERT_TRUE(writeFileText(dir.file("-job.zav"), "10\n"));
    const ProgramRun dashed = runProgram(zavProgram, {"--", "-job.zav"}, dir.path());
    EXPECT_EQ(dashed.exitCode, 0);
    EXPECT_EQ(dashed.standardOutput, std::string(heading) + " 10.0    0\n");
}

// The table of the first test as CSV: full digits, empty cells where a row has
// no values or no average, nothing else on standard output, no zav.ini; and
// Python's csv module loads it.
TEST(ZavProgram, CsvTableForScriptsAndSpreadsheets) {
    Site site;
    site.useRealVok();
    site.measurement("a.s1p", constantSoil(20, 10));
    site.measurement("b.s1p", constantSoil(30, 5));
    ASSERT_TRUE(writeFileText(site.dir.file("job.zav"), "a.s1p 1\nb.s1p\t3\r\n10\n0.5\n100\n"));
    ProgramRun run = runProgram(site.dir.file("zav"), {"--csv", "job.zav"}, site.dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, "");
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; (end = run.standardOutput.find('\n', start)) != std::string::npos;
             start = end + 1)
            out.push_back(run.standardOutput.substr(start, end - start));
        EXPECT_EQ(start, run.standardOutput.size()) << "every line ends with LF";
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", csvHeading);
    // Values as the table's, to the table's rounding.
    double f = 0, min = 0, avg = 0, max = 0, cmin = 0, cavg = 0, cmax = 0;
    int count = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "%lf,%d,%lf,%lf,%lf,%lf,%lf,%lf", &f, &count, &min,
                          &avg, &max, &cmin, &cavg, &cmax),
              8);
    EXPECT_EQ(f, 10);
    EXPECT_EQ(count, 2);
    const double table[] = {20.0, 27.6, 30.0, 5.0, 6.7, 10.0};
    const double read[] = {min, avg, max, cmin, cavg, cmax};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(read[i], table[i], 0.05) << i;
    EXPECT_EQ(lines[2].rfind("0.5,2,", 0), 0u);
    EXPECT_EQ(lines[3], "100,0,,,,,,");
    EXPECT_EQ(run.standardOutput.find('\x1b'), std::string::npos);
    EXPECT_FALSE(fileExists(site.dir.file("zav.ini")));
    EXPECT_FALSE(fileExists(site.dir.file("zav.tmp")));

    ASSERT_TRUE(writeFileText(site.dir.file("table.csv"), run.standardOutput));
    const ProgramRun python = describeCsvWithPython(site.dir.file("table.csv"));
    if (python.exitCode == 127) GTEST_SKIP() << "no python3 on this machine";
    EXPECT_EQ(python.exitCode, 0) << python.standardError;
    EXPECT_EQ(python.standardOutput, std::string(csvHeading) + "rows=3 empty=6\n");

    // Weights that sum to 0 leave the averages empty.
    ASSERT_TRUE(writeFileText(site.dir.file("job.zav"), "a.s1p 0\n15\n"));
    run = runProgram(site.dir.file("zav"), {"--csv", "job.zav"}, site.dir.path());
    EXPECT_EQ(run.standardOutput, std::string(csvHeading) + "15,1,20,,20,10,,10\n");
}

TEST(ZavProgram, CsvFailuresSayWhyOnStandardErrorAndExitWithOne) {
    Site site;
    site.useRecordingVok(0);
    ASSERT_TRUE(writeFileText(site.dir.file("a.s1p"), ""));
    std::string files;
    for (int i = 0; i <= 100; ++i) files += "a.s1p\n";
    ASSERT_TRUE(writeFileText(site.dir.file("many.zav"), files));
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--csv", "many.zav"}, "zav: Too many files\n"},
        {{"--csv", "missing.zav"}, "zav: cannot open 'missing.zav': No such file or directory\n"},
        {{"--csv"}, "zav: --csv takes one job file\n"},
        {{"--csv", "many.zav", "more"}, "zav: --csv takes one job file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = runProgram(site.dir.file("zav"), c.arguments, site.dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_EQ(run.standardOutput, "");
    }
    EXPECT_FALSE(fileExists(site.dir.file("arguments")));
}

}  // namespace
