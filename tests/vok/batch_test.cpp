// vok's batch conversion, run as the built program where the command line,
// exit code, messages and files are the contract.
#include "vok/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"
#include "vok/results_file.h"
#include "vok/settings_file.h"
#include "vok/shell_state.h"

using namespace vok;

namespace {

ProgramRun runVok(const std::vector<std::string>& arguments, const std::string& directory = "") {
    return runProgram(VOK_PROGRAM, arguments, directory);
}

// Results of a run compared with the soil the file was made from.
void expectSoil(const MeasurementPlan& plan, const std::string& resultsText) {
    bool ok = false;
    const std::vector<ResultsLine> lines = parseResultsText(resultsText, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(static_cast<int>(lines.size()), plan.points);
    std::size_t start = 0;
    for (int i = 0; i < plan.points; ++i) {
        const double mhz = frequencyMhz(plan, i);
        char frequency[resultsLineChars];
        const std::size_t n = formatFrequencyText(mhz, frequency);
        ASSERT_EQ(resultsText.compare(start, n + 1, std::string(frequency, n) + ","), 0)
            << "line " << i;
        start = resultsText.find("\r\n", start) + 2;
        const double permittivity = soilPermittivity(plan.soil, mhz);
        const double conductivity = soilConductivity(plan.soil, mhz);
        EXPECT_NEAR(lines[i].permittivity, permittivity, 1e-4 * permittivity) << "line " << i;
        EXPECT_NEAR(lines[i].conductivity, conductivity, 1e-4 * conductivity) << "line " << i;
    }
    EXPECT_EQ(start, resultsText.size());
}

TEST(Batch, ConvertsMeasurementFilesIntoTheSoilTheyWereMadeFrom) {
    struct Case {
        const char* name;  // the measurement file's name
        MeasurementPlan plan;
    };
    std::vector<Case> cases(5);
    cases[0] = {"strap probe.s1p", {}};
    cases[0].plan.dimensions = "250 40 60 8 12 0.5 3.3 0 0 mm s";
    cases[0].plan.soil = {25, 4, -0.15, 0.3};
    cases[0].plan.unit = "GHz";
    cases[0].plan.startMhz = 0.5;
    cases[0].plan.stopMhz = 3000;  // beyond 32-bit hertz
    cases[1] = {"wire.s2p", {}};
    cases[1].plan.ports = 2;
    cases[1].plan.format = DataFormat::DecibelAngle;
    cases[1].plan.lineEnd = "\r\n";
    cases[2] = {"cm;$(x).s1p", {}};  // shell characters are only characters
    cases[2].plan.companion = true;
    cases[2].plan.dimensions = "11.5 1 3 0.5 12 47 -2 -1";
    cases[3] = {"impedance.csv", {}};
    cases[3].plan.layout = FileLayout::QuotedTable;
    cases[3].plan.format = DataFormat::MagnitudeAngle;
    cases[3].plan.unit = "Hz";
    cases[4] = {"single.s1p", {}};
    cases[4].plan.points = 1;
    cases[4].plan.startMhz = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(writeMeasurementFile(dir.file(c.name), c.plan));
        const ProgramRun run = runVok({c.name, "out put.txt"}, dir.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError, "");
        EXPECT_EQ(run.standardOutput, "");
        expectSoil(c.plan, readFileText(dir.file("out put.txt")));
    }
}

// Results sent where standard output goes, by its names: down a pipe, as in
// "vok a.s1p /dev/stdout | less" (the names lead to the pipe through links
// whose text is no file's path), or onto a file the shell opened.
TEST(Batch, ResultsGoWhereStandardOutputGoesWhenItIsNamed) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 7;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const ProgramRun run = runVok({"probe.s1p", name}, dir.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError, "");
        expectSoil(plan, run.standardOutput);
    }
    EXPECT_EQ(directoryEntries(dir.path()), std::vector<std::string>{"probe.s1p"});

    // Standard output that the shell opened for appending gets each run's
    // results behind what it held; one that it truncated gets the picture.
    ASSERT_TRUE(writeFileText(dir.file("all.txt"), "earlier\n"));
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(runProgram("/bin/sh",
                             {"-c", "exec \"$0\" probe.s1p /dev/stdout >>all.txt", VOK_PROGRAM},
                             dir.path())
                      .exitCode,
                  0);
    }
    const std::string all = readFileText(dir.file("all.txt"));
    const std::string once = all.substr(8, (all.size() - 8) / 2);
    EXPECT_EQ(all, "earlier\n" + once + once);
    expectSoil(plan, once);
    EXPECT_EQ(runProgram("/bin/sh",
                         {"-c", "exec \"$0\" --png probe.s1p /dev/stdout >plot.png", VOK_PROGRAM},
                         dir.path())
                  .exitCode,
              0);
    EXPECT_EQ(readFileText(dir.file("plot.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(Batch, InstrumentFileAboveTheThirtyTwoBitHertzRange) {
    TempDir dir;
    const std::string source = std::string(VOK_TEST_DATA) + "/ring slot measured.s1p";
    const ProgramRun run = runVok({source, dir.file("out.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::string text = readFileText(dir.file("out.txt"));
    EXPECT_EQ(parseResultsText(text).size(), 101u);
    EXPECT_EQ(text.rfind("75000.000000,", 0), 0u);
    EXPECT_NE(text.find("\r\n75350.000000,"), std::string::npos);  // written 75.3499999999 GHz
}

TEST(Batch, FailuresExitWithOneAndOneLineAndNoResultsFile) {
    TempDir dir;
    writeFileText(dir.file("empty.s1p"), "");
    writeFileText(dir.file("plain.csv"), "1,2,3\n4,5,6\n");
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    writeFileText(dir.file("image.s1p"), std::string(png, sizeof png - 1));
    MeasurementPlan plan;
    plan.points = 3;
    writeMeasurementFile(dir.file("good.s1p"), plan);
    ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0500), 0);

    struct Case {
        std::string measurement, results, message;
    };
    std::vector<Case> cases = {
        {"missing.s1p", "out.txt", "vok: cannot open 'missing.s1p': No such file or directory\n"},
        {"empty.s1p", "out.txt", "vok: 'empty.s1p' is empty\n"},
        {"plain.csv", "out.txt", "vok: no header line in 'plain.csv'\n"},
        {"image.s1p", "out.txt", "vok: 'image.s1p' is not a text file\n"},
        {".", "out.txt", "vok: cannot open '.': Is a directory\n"},
        {"good.s1p", "/dev/full", "vok: cannot write '/dev/full': No space left on device\n"},
        {"good.s1p", "nowhere/out.txt",
         "vok: cannot create 'nowhere/out.txt': No such file or directory\n"},
    };
    if (::geteuid() != 0) {
        cases.push_back({"good.s1p", "locked/out.txt",
                         "vok: cannot create 'locked/out.txt': Permission denied\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measurement + " -> " + c.results);
        const ProgramRun run = runVok({c.measurement, c.results}, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_EQ(run.standardOutput, "");
    }
    // No results and no temporary files were left anywhere.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "empty.s1p" || name == "plain.csv" || name == "image.s1p" ||
                    name == "good.s1p" || name == "locked")
            << name;
    }

    // A failed load leaves an existing results file as it was.
    writeFileText(dir.file("old.txt"), "earlier results\r\n");
    EXPECT_EQ(runVok({"missing.s1p", "old.txt"}, dir.path()).exitCode, 1);
    EXPECT_EQ(readFileText(dir.file("old.txt")), "earlier results\r\n");
}

TEST(Batch, HelpAndVersion) {
    ProgramRun run = runVok({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput.rfind("Usage: vok", 0), 0u);
    run = runVok({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput.rfind("vok ", 0), 0u);
    EXPECT_GT(run.standardOutput.size(), 5u);
}

// vok converts on its own; for the panel it becomes the vok-panel beside it,
// and without one it says so.
TEST(Batch, ConvertsWithoutThePanelProgramAndNamesItWhenMissing) {
    TempDir dir;
    const std::string alone = dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, alone);
    MeasurementPlan plan;
    plan.points = 30;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));

    ProgramRun run = runProgram(alone, {"probe.s1p", "probe.txt"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    expectSoil(plan, readFileText(dir.file("probe.txt")));

    run = runProgram(alone, {"probe.s1p"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "vok: cannot start the panel program '" + dir.file("vok-panel") +
                                     "': No such file or directory\n");

    // With vok-panel beside it, the panel starts (and, with no terminal here,
    // says that it needs one).
    run = runVok({"probe.s1p"}, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "vok: the interactive panel needs a terminal\n");
}

// The settings file's head gives the probe when the measurement has no
// dimensions line; another format version gives an all-zero probe.
TEST(Batch, ProbeFromTheSettingsFileHead) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 20;
    plan.dimensions.clear();
    plan.geometry.buriedLength = 0.4f;
    plan.geometry.rodSpacing = 0.1f;
    plan.geometry.rodDiameter = 0.012f;
    plan.geometry.conductorKind = 2;
    plan.geometry.conductorSize = 0.002f;
    plan.geometry.exposedLength = 0.03f;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));

    unsigned char head[1 + probeGeometryBytes];
    head[0] = settingsFormatVersion;
    packGeometry(plan.geometry, head + 1);
    const std::string settings(reinterpret_cast<const char*>(head), sizeof head);
    ASSERT_TRUE(writeFileText(dir.file("vok.ini"), settings + std::string(60, '\0')));
    ASSERT_EQ(runBatch(dir.file("probe.s1p"), dir.file("out.txt"), dir.file("vok.ini")), 0);
    expectSoil(plan, readFileText(dir.file("out.txt")));

    // Version byte 92, or a file cut inside the probe block.
    for (const std::string& other :
         {std::string("\x5c") + settings.substr(1), settings.substr(0, 9)}) {
        ASSERT_TRUE(writeFileText(dir.file("vok.ini"), other));
        const SettingsHead read = readSettingsHead(dir.file("vok.ini"));
        EXPECT_EQ(read.geometry.rodSpacing, 0);
        EXPECT_EQ(read.geometry.conductorKind, 0);
        ASSERT_EQ(runBatch(dir.file("probe.s1p"), dir.file("out.txt"), dir.file("vok.ini")), 0);
        const std::vector<ResultsLine> lines = parseResultsText(readFileText(dir.file("out.txt")));
        ASSERT_EQ(lines.size(), 20u);
        EXPECT_EQ(lines[0].permittivity, 0) << "the model is undefined for a zero probe";
    }
    EXPECT_EQ(readSettingsHead(dir.file("none.ini")).version, 0);
}

}  // namespace
