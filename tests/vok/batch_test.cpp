// vok's batch conversion, run as the built program where the command line,
// exit code, messages and files are the contract.
#include "vok/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input/dimensions_line.h"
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
    const ProgramRun run =
        runVok({"--dimensions", "300 20 80 10 2 0 0 0 mm d", source, dir.file("out.txt")});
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
// dimensions line; another format version gives an all-zero probe, with which
// nothing is converted.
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
        ASSERT_EQ(runBatch(dir.file("probe.s1p"), dir.file("new.txt"), dir.file("vok.ini")), 1);
        EXPECT_FALSE(fileExists(dir.file("new.txt")));
    }
    EXPECT_EQ(readSettingsHead(dir.file("none.ini")).version, 0);
}

// vok and vok-panel copied into a folder of their own; with `settings`, a
// vok.ini of that probe beside them (a portable copy), else none anywhere.
std::string copyOfVok(const TempDir& dir, const ProbeGeometry* settings) {
    std::filesystem::create_directory(dir.file("bin"));
    const std::string program = dir.file("bin/vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("bin/vok-panel"));
    if (settings != nullptr) {
        auto shell = std::make_unique<ShellState>();
        applyStartDefaults(*shell);
        shell->load.geometry = *settings;
        shell->settingsPath = dir.file("bin/vok.ini");
        EXPECT_TRUE(saveSettings(*shell));
    }
    return program;
}

// The measurement file of `plan` with its dimensions line replaced by
// `dimensions` (none when empty).
void writeWithDimensionsLine(const std::string& path, const MeasurementPlan& plan,
                             const std::string& dimensions) {
    MeasurementPlan written = plan;
    written.dimensions.clear();
    std::string error;
    if (written.geometry.buriedLength == 0) {
        ASSERT_TRUE(readDimensionsText(plan.dimensions, written.geometry, error)) << error;
    }
    ASSERT_TRUE(writeMeasurementFile(path, written));
    if (!dimensions.empty()) {
        ASSERT_TRUE(writeFileText(path, "!Dimensions " + dimensions + "\n" + readFileText(path)));
    }
}

// --dimensions stands for the probe whatever the file's line and vok.ini say:
// results, CSV and picture are those of the file with the right line.
TEST(Batch, DimensionsOnTheCommandLineOverrideTheFilesLineAndTheSettings) {
    TempDir dir;
    ProbeGeometry stored;  // another probe, in inches, kept in vok.ini
    std::string error;
    ASSERT_TRUE(readDimensionsText("12 1 4 0.5 10 0 0 0", stored, error));
    const std::string vok = copyOfVok(dir, &stored);
    MeasurementPlan plan;
    plan.points = 30;
    plan.soil = {25, 4, -0.15, 0.3};
    const std::string probe = plan.dimensions;  // 300 20 80 10 2 0 0 0 mm d
    // One name in three folders: a picture shows the file's name.
    for (const char* folder : {"right", "wrong", "bare"})
        std::filesystem::create_directory(dir.file(folder));
    writeWithDimensionsLine(dir.file("right/probe.s1p"), plan, probe);
    writeWithDimensionsLine(dir.file("wrong/probe.s1p"), plan, "250 40 60 8 12 0.5 3.3 0 0 mm s");
    writeWithDimensionsLine(dir.file("bare/probe.s1p"), plan, "");

    struct Form {
        const char* name;
        std::vector<std::string> before;  // words before the measurement
        std::vector<std::string> after;   // words after the output's name
        const char* extension;
    };
    const Form forms[] = {{"results", {}, {}, ".txt"},
                          {"CSV", {"--csv"}, {}, ".csv"},
                          {"picture", {"--png"}, {"--plot", "0"}, ".png"},
                          {"NEC cards", {"--nec"}, {"--at", "7,50"}, ".nec"}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const auto run = [&](const std::string& measurement, const std::string& output,
                             bool withProbe) {
            std::vector<std::string> words = form.before;
            if (withProbe) words.insert(words.end(), {"--dimensions", probe});
            words.insert(words.end(), {measurement, output + form.extension});
            words.insert(words.end(), form.after.begin(), form.after.end());
            const ProgramRun done = runProgram(vok, words, dir.path());
            EXPECT_EQ(done.exitCode, 0) << done.standardError;
            EXPECT_EQ(done.standardError, "");
            return readFileText(dir.file(output + form.extension));
        };
        const std::string expected = run("right/probe.s1p", "right", false);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(run("wrong/probe.s1p", "wrong-given", true) == expected);
        EXPECT_TRUE(run("bare/probe.s1p", "bare-given", true) == expected);
        // Without it, the file's line and then vok.ini give other probes.
        EXPECT_FALSE(run("wrong/probe.s1p", "wrong", false) == expected);
        EXPECT_FALSE(run("bare/probe.s1p", "bare", false) == expected);
    }
    // The option may also stand behind the names of a conversion.
    const ProgramRun behind =
        runProgram(vok, {"wrong/probe.s1p", "behind.txt", "--dimensions", probe}, dir.path());
    EXPECT_EQ(behind.exitCode, 0) << behind.standardError;
    EXPECT_EQ(readFileText(dir.file("behind.txt")), readFileText(dir.file("right.txt")));
}

// A conversion needs a probe that can be: none at all (no --dimensions, no
// dimensions line, no vok.ini or one whose probe was never typed in) or one
// whose rods cannot be ends with exit code 1, one line saying how to describe
// it, and no output; results, CSV and pictures alike.
TEST(Batch, WithoutAProbeOrWithOneThatCannotBeNothingIsConverted) {
    MeasurementPlan plan;
    plan.points = 10;
    ProbeGeometry neverTyped;  // what the panel stores when no probe was typed in
    {
        auto shell = std::make_unique<ShellState>();
        applyStartDefaults(*shell);
        neverTyped = shell->load.geometry;
    }
    ProbeGeometry touching;
    std::string error;
    ASSERT_TRUE(readDimensionsText("300 20 10 10 2 0 0 0 mm d", touching, error));
    const std::string describe =
        "vok: no probe is described for 'probe.s1p': give --dimensions \"BURIED EXPOSED SPACING "
        "DIAMETER WIRE [CAPACITANCE GAIN PHASE] [mm] [d|s]\", a !Dimensions line in the file, or "
        "the probe in the panel (vok MEASUREMENT)\n";
    struct Case {
        const char* name;
        const ProbeGeometry* settings;   // vok.ini beside vok, or none
        std::string line;                // the file's dimensions line, or none
        std::vector<std::string> probe;  // --dimensions TEXT, or nothing
        std::string message;             // "@" stands for vok.ini's path
    };
    const Case cases[] = {
        {"no probe anywhere", nullptr, "", {}, describe},
        {"vok.ini of a panel where none was typed", &neverTyped, "", {}, describe},
        {"rods that touch, in vok.ini",
         &touching,
         "",
         {},
         "vok: the probe stored in '@' cannot be: the rod spacing (10 mm) is not above the rod "
         "diameter (10 mm); correct it in the panel (vok MEASUREMENT) or give --dimensions\n"},
        {"no buried length in the file's line",
         nullptr,
         "0 20 80 10 2 0 0 0 mm d",
         {},
         "vok: the !Dimensions line of 'probe.s1p' describes no probe that can be: the buried "
         "length is 0 mm; correct it or give --dimensions\n"},
        {"a buried length of -0, which is a zero, on the command line",
         nullptr,
         "300 20 80 10 2 0 0 0 mm d",
         {"--dimensions", "-0 20 80 10 2 0 0 0 mm d"},
         "vok: --dimensions describes no probe that can be: the buried length is 0 mm\n"},
        {"rods of no diameter in the file's line",
         nullptr,
         "12 1 4 0 10",
         {},
         "vok: the !Dimensions line of 'probe.s1p' describes no probe that can be: the rod "
         "diameter is 0 in; correct it or give --dimensions\n"},
        {"a wire of no size on the command line",
         nullptr,
         "300 20 80 10 2 0 0 0 mm d",
         {"--dimensions", "300 20 80 10 0 mm d"},
         "vok: --dimensions describes no probe that can be: the connecting wire or strap is 0 mm "
         "wide\n"},
        {"rods closer than their diameter on the command line",
         &touching,
         "",
         {"--dimensions", "12 1 0.4 0.5 10"},
         "vok: --dimensions describes no probe that can be: the rod spacing (0.4 in) is not above "
         "the rod diameter (0.5 in)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string vok = copyOfVok(dir, c.settings);
        writeWithDimensionsLine(dir.file("probe.s1p"), plan, c.line);
        std::string message = c.message;
        if (const std::size_t at = message.find('@'); at != std::string::npos)
            message.replace(at, 1, dir.file("bin/vok.ini"));
        const std::vector<std::vector<std::string>> forms = {{"probe.s1p", "out.txt"},
                                                             {"--csv", "probe.s1p", "out.csv"},
                                                             {"--csv", "probe.s1p"},
                                                             {"--png", "probe.s1p", "out.png"}};
        for (std::vector<std::string> words : forms) {
            SCOPED_TRACE(words[0]);
            words.insert(words.begin(), c.probe.begin(), c.probe.end());
            const ProgramRun run = runProgram(vok, words, dir.path());
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.standardError, message);
            EXPECT_EQ(run.standardOutput, "");
            EXPECT_EQ(directoryEntries(dir.path()), (std::vector<std::string>{"bin", "probe.s1p"}));
        }
    }
}

// --unfit lists the results lines of the points where no soil fits (a rod
// lost contact at 13 and 14 MHz here), beside results that stay as they are.
TEST(Batch, UnfitListsTheResultsLinesWhereNoSoilFits) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 30;
    plan.startMhz = 1;
    plan.stopMhz = 30;
    plan.logarithmic = false;
    plan.lostContactPoints = {12, 13};
    ASSERT_TRUE(writeMeasurementFile(dir.file("field.s1p"), plan));
    ASSERT_EQ(runVok({"field.s1p", "plain.txt"}, dir.path()).exitCode, 0);
    const ProgramRun run = runVok({"field.s1p", "out.txt", "--unfit", "unfit.txt"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, "vok: no soil fits the measurement at 2 of 30 points\n");
    EXPECT_EQ(readFileText(dir.file("out.txt")), readFileText(dir.file("plain.txt")));
    EXPECT_EQ(readFileText(dir.file("unfit.txt")), "13,13.000000\r\n14,14.000000\r\n");
    // Where some soil fits every point the list is empty.
    plan.lostContactPoints.clear();
    ASSERT_TRUE(writeMeasurementFile(dir.file("good.s1p"), plan));
    EXPECT_EQ(runVok({"good.s1p", "out.txt", "--unfit=unfit.txt"}, dir.path()).exitCode, 0);
    EXPECT_EQ(readFileText(dir.file("unfit.txt")), "");

    // A list in the place of the results or the measurement is refused
    // before anything is written; one that cannot be saved says where the
    // results are.
    std::filesystem::remove(dir.file("unfit.txt"));
    std::filesystem::remove(dir.file("out.txt"));
    struct Case {
        std::vector<std::string> words;
        const char* says;
        bool results;  // the results file is written
    };
    const Case cases[] = {
        {{"field.s1p", "out.txt", "--unfit", "out.txt"},
         "vok: --unfit names the results file 'out.txt'; give it a file of its own\n",
         false},
        {{"field.s1p", "out.txt", "--unfit", "field.s1p"},
         "vok: 'field.s1p' is the file being converted; it is left as it is\n",
         false},
        {{"field.s1p", "out.txt", "--unfit", "none/unfit.txt"},
         "vok: cannot create 'none/unfit.txt': No such file or directory (the results are "
         "saved in 'out.txt')\n",
         true},
    };
    const std::string measurement = readFileText(dir.file("field.s1p"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun refused = runVok(c.words, dir.path());
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.standardError, c.says);
        EXPECT_EQ(fileExists(dir.file("out.txt")), c.results);
        EXPECT_EQ(readFileText(dir.file("field.s1p")), measurement);
    }
    const ProgramRun csv = runVok({"--csv", "field.s1p", "--unfit", "unfit.txt"}, dir.path());
    EXPECT_EQ(csv.exitCode, 2);
    EXPECT_FALSE(fileExists(dir.file("unfit.txt")));
}

// A file of more points than a sweep keeps: the first 8192 are converted as
// those of a file of just them would be, and standard error says that the
// file holds more. A falling frequency after them (a noise block) or a
// repeated one is no further point; one after a repeat is.
TEST(Batch, PointsBeyondTheSweepsCapacityAreNamedOnStandardError) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = sweepCapacity;
    plan.startMhz = 0.1;
    plan.stopMhz = 1000;
    ASSERT_TRUE(writeMeasurementFile(dir.file("full.s1p"), plan));
    const std::string full = readFileText(dir.file("full.s1p"));
    ASSERT_EQ(full.back(), '\n');
    const std::size_t lastLine = full.rfind('\n', full.size() - 2) + 1;
    const std::string lastFrequency = full.substr(lastLine, full.find(' ', lastLine) - lastLine);
    std::string more = full;
    for (int i = 1; i <= 10001 - sweepCapacity; ++i)
        more += std::to_string(2000 + i) + " 0.25 -0.125\n";
    ASSERT_TRUE(writeFileText(dir.file("more.s1p"), more));
    ASSERT_TRUE(writeFileText(dir.file("noise.s1p"), full + "0.5 0.1 0.2\n2000 0.1 0.2\n"));
    ASSERT_TRUE(writeFileText(dir.file("repeated.s1p"), full + lastFrequency + " 0.1 0.2\n"));
    // A repeat is passed over as any repeat is: the point after it is a further one.
    ASSERT_TRUE(writeFileText(dir.file("repeated-more.s1p"),
                              full + lastFrequency + " 0.1 0.2\n2000 0.1 0.2\n"));

    const ProgramRun reference = runVok({"full.s1p", "full.txt"}, dir.path());
    ASSERT_EQ(reference.exitCode, 0);
    EXPECT_EQ(reference.standardError, "");
    const std::string results = readFileText(dir.file("full.txt"));
    EXPECT_EQ(parseResultsText(results).size(), static_cast<std::size_t>(sweepCapacity));
    const struct {
        const char* name;
        bool beyond;
    } cases[] = {{"more.s1p", true},
                 {"noise.s1p", false},
                 {"repeated.s1p", false},
                 {"repeated-more.s1p", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string notice = c.beyond ? std::string("vok: '") + c.name +
                                                  "' holds more than 8192 points; the first 8192 "
                                                  "are converted\n"
                                            : "";
        ProgramRun run = runVok({c.name, "out.txt"}, dir.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError, notice);
        EXPECT_EQ(readFileText(dir.file("out.txt")), results);
        run = runVok({"--csv", c.name, "out.csv"}, dir.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError, notice);
    }
    // Version 2 Touchstone: the data end at [Noise Data] or [End].
    const auto version2 = [](int points, const std::string& after) {
        std::string text =
            "!Dimensions 300 20 80 10 2 0 0 0 mm d\n[Version] 2.0\n"
            "# MHz S RI R 50\n[Number of Ports] 1\n[Network Data]\n";
        for (int i = 1; i <= points; ++i) text += std::to_string(i) + " 0.25 -0.125\n";
        return text + after;
    };
    ASSERT_TRUE(writeFileText(dir.file("more.ts"), version2(sweepCapacity + 1, "[End]\n")));
    ASSERT_TRUE(writeFileText(dir.file("noise.ts"),
                              version2(sweepCapacity, "[Noise Data]\n8193 1 2 3 4\n[End]\n")));
    for (const auto& [name, beyond] : {std::pair{"more.ts", true}, std::pair{"noise.ts", false}}) {
        SCOPED_TRACE(name);
        const ProgramRun run = runVok({name, "out.txt"}, dir.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError.find("holds more than 8192 points") != std::string::npos,
                  beyond)
            << run.standardError;
    }
    // An impedance table: any data line is a point.
    MeasurementPlan table;
    table.layout = FileLayout::HashFreqTable;
    table.points = sweepCapacity;
    ASSERT_TRUE(writeMeasurementFile(dir.file("table.csv"), table));
    ASSERT_TRUE(
        writeFileText(dir.file("table.csv"), readFileText(dir.file("table.csv")) + "50 100 20\n"));
    const ProgramRun run = runVok({"table.csv", "table.txt"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError,
              "vok: 'table.csv' holds more than 8192 points; the first 8192 are converted\n");
}

}  // namespace
