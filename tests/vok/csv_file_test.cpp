// `vok --csv`: the text of each row, and the built program writing CSV that
// Python's csv module loads, beside the results file of the same measurement.
#include "vok/csv_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/probe_model.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

ProgramRun runVok(const std::vector<std::string>& arguments, const std::string& directory = "") {
    return runProgram(VOK_PROGRAM, arguments, directory);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST(CsvFile, RowsCarryEveryQuantityInDigitsThatReadBackExactly) {
    auto sweep = std::make_unique<Sweep>();
    sweep->lastIndex = 2;
    const double frequencies[] = {0.1, 75349.9999999, 1e-3};
    const float permittivity[] = {20.5f, 0.1f, 0};
    const float conductivity[] = {12.25f, 1234.5678f, resultClamp};
    const float lossTangent[] = {0.8988f, 3e-7f, resultClamp};
    const float skinDepthFeet[] = {3.2808399f, 1e-4f, resultClamp};
    const std::int8_t beyond[] = {0, -1, 0};
    const float residual[] = {1.5e-9f, 2e-3f, resultClamp};
    for (int i = 0; i <= 2; ++i) {
        sweep->frequency[i] = frequencies[i];
        sweep->permittivity[i] = permittivity[i];
        sweep->conductivity[i] = conductivity[i];
        sweep->lossTangent[i] = lossTangent[i];
        sweep->skinDepth[i] = skinDepthFeet[i];
        sweep->beyondQuarterWave[i] = beyond[i];
        sweep->fitResidual[i] = residual[i];
    }
    std::string feet;
    appendCsv(*sweep, false, feet);
    EXPECT_EQ(feet, std::string(csvHeader) +
                        "0.1,20.5,12.25,0.898800015,1,0,1.50000001e-09\n"
                        "75350,0.100000001,1234.56775,3.00000011e-07,3.04799996e-05,1,"
                        "0.00200000009\n"
                        "0.001,0,9999.90039,9999.90039,9999.90039,0,9999.90039\n");
    // Skin depths already in metres are written as stored.
    std::string metres;
    appendCsv(*sweep, true, metres);
    EXPECT_NE(metres.find("0.1,20.5,12.25,0.898800015,3.28083992,0,"), std::string::npos);

    sweep->lastIndex = -1;
    std::string empty;
    appendCsv(*sweep, true, empty);
    EXPECT_EQ(empty, csvHeader);
}

// The frequency is the results file's, to the hertz, in its shortest text in
// MHz: a lookup of 1.58 finds the row of an instrument's 1580000 Hz.
TEST(CsvFile, FrequenciesAreWholeHertzInTheirShortestText) {
    struct Case {
        double frequencyMhz;
        const char* text;
    };
    const Case cases[] = {
        {1.5799999999999998, "1.58"},   {0.3, "0.3"},     {0.30000000000000004, "0.3"},
        {1.000001, "1.000001"},         {1.0000004, "1"}, {30, "30"},
        {0.000001, "0.000001"},         {0.0000004, "0"}, {2400.0000001, "2400"},
        {1234567.8999999, "1234567.9"}, {-0.5, "-0.5"},
    };
    auto sweep = std::make_unique<Sweep>();
    sweep->lastIndex = 0;
    char row[csvRowChars];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sweep->frequency[0] = c.frequencyMhz;
        const std::string text(row, formatCsvRow(*sweep, 0, true, row));
        EXPECT_EQ(text.substr(0, text.find(',')), c.text);
    }
}

// The CSV of a measurement matches its results file value for value, goes to
// standard output alike, and loads in Python unchanged.
TEST(CsvFile, ProgramWritesTheResultsOfEveryPoint) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 40;
    plan.dimensions = "11.5 1 3 0.5 12 0 0 0";  // inches: skin depths stored in feet
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    ASSERT_EQ(runVok({"probe.s1p", "probe.txt"}, dir.path()).exitCode, 0);
    const ProgramRun run = runVok({"--csv", "probe.s1p", "probe.csv"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.standardOutput, "");
    const std::string text = readFileText(dir.file("probe.csv"));
    EXPECT_EQ(text.find('\r'), std::string::npos);

    for (const std::string toOutput : {"-", ""}) {
        std::vector<std::string> arguments = {"--csv", "probe.s1p"};
        if (!toOutput.empty()) arguments.push_back(toOutput);
        const ProgramRun out = runVok(arguments, dir.path());
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.standardOutput, text);
    }

    const std::vector<ResultsLine> results = parseResultsText(readFileText(dir.file("probe.txt")));
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), results.size() + 1);
    EXPECT_EQ(lines[0] + "\n", csvHeader);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(lines[i + 1]);
        double frequency = 0, permittivity = 0, conductivity = 0, lossTangent = 0, depth = 0,
               residual = 0;
        int beyond = -1;
        ASSERT_EQ(
            std::sscanf(lines[i + 1].c_str(), "%lf,%lf,%lf,%lf,%lf,%d,%lf", &frequency,
                        &permittivity, &conductivity, &lossTangent, &depth, &beyond, &residual),
            7);
        // The results file's frequency, to the hertz.
        EXPECT_EQ(frequency, results[i].frequencyMhz);
        EXPECT_NEAR(frequency, frequencyMhz(plan, static_cast<int>(i)), 5e-7);
        EXPECT_NEAR(permittivity, results[i].permittivity, 1e-6 * permittivity);
        EXPECT_NEAR(conductivity, results[i].conductivity, 1e-6 * conductivity);
        // Soil of some 10 mS/m: a skin depth of metres, not of feet or inches.
        EXPECT_GT(depth, 0.3);
        EXPECT_LT(depth, 30);
        EXPECT_TRUE(beyond == 0 || beyond == 1);
        EXPECT_LT(residual, 1e-5);
    }

    const ProgramRun python = describeCsvWithPython(dir.file("probe.csv"));
    if (python.exitCode == 127) GTEST_SKIP() << "no python3 on this machine";
    EXPECT_EQ(python.exitCode, 0) << python.standardError;
    EXPECT_EQ(python.standardOutput, std::string(csvHeader) + "rows=40 empty=0\n");
}

TEST(CsvFile, FailuresExitWithOneAndOneLineAndNoFile) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 3;
    ASSERT_TRUE(writeMeasurementFile(dir.file("good.s1p"), plan));
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        int exitCode = 1;
    };
    const std::string usage = "vok: usage: vok --csv MEASUREMENT [OUT.csv]; see vok --help\n";
    const Case cases[] = {
        {{"--csv", "missing.s1p", "out.csv"},
         "vok: cannot open 'missing.s1p': No such file or directory\n"},
        {{"--csv", "missing.s1p"}, "vok: cannot open 'missing.s1p': No such file or directory\n"},
        {{"--csv", "good.s1p", "folder"}, "vok: cannot create 'folder': Is a directory\n"},
        {{"--csv", "good.s1p", "good.s1p"},
         "vok: 'good.s1p' is the file being converted; it is left as it is\n"},
        {{"--csv", "good.s1p", "/dev/full"},
         "vok: cannot write '/dev/full': No space left on device\n"},
        // Mistakes of the command line end with exit code 2.
        {{"--csv"}, usage, 2},
        {{"--csv", "good.s1p", "out.csv", "more"}, usage, 2},
        {{"good.s1p", "--csv"},
         "vok: --csv comes before the file names (vok --csv MEASUREMENT [OUT.csv]); see vok "
         "--help\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramRun run = runVok(c.arguments, dir.path());
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_EQ(run.standardOutput, "");
    }
    // Standard output that the shell opened on the measurement itself.
    const ProgramRun appended = runProgram(
        "/bin/sh", {"-c", "exec \"$0\" --csv good.s1p >>good.s1p", VOK_PROGRAM}, dir.path());
    EXPECT_EQ(appended.exitCode, 1);
    EXPECT_EQ(appended.standardError,
              "vok: the standard output goes to 'good.s1p', the file being converted; it is left "
              "as it is\n");
    EXPECT_FALSE(fileExists(dir.file("out.csv")));
    EXPECT_EQ(readFileText(dir.file("good.s1p")).find("frequency_mhz"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "good.s1p" || name == "folder") << name;
    }
}

// An instrument file of something else: the results are written as before and
// one line says at how many points no soil fits; the exit code stays 0.
TEST(CsvFile, PointsWhereNoSoilFitsAreCountedOnStandardError) {
    TempDir dir;
    const std::string sample = readFileText(std::string(VOK_TEST_DATA) + "/ro,1.s1p");
    ASSERT_FALSE(sample.empty());
    ASSERT_TRUE(
        writeFileText(dir.file("ro.s1p"), "!Dimensions 300 20 80 10 2 0 0 0 mm d\n" + sample));
    const std::string message = "vok: no soil fits the measurement at 198 of 201 points\n";

    ProgramRun run = runVok({"ro.s1p", "ro.txt"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, message);
    EXPECT_EQ(parseResultsText(readFileText(dir.file("ro.txt"))).size(), 201u);

    run = runVok({"--csv", "ro.s1p", "ro.csv"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardError, message);
    int unfitted = 0;
    for (const std::string& line : linesOf(readFileText(dir.file("ro.csv")))) {
        const std::size_t comma = line.rfind(',');
        double residual = 0;
        if (std::sscanf(line.c_str() + comma + 1, "%lf", &residual) == 1 && residual > 1e-3)
            ++unfitted;
    }
    EXPECT_EQ(unfitted, 198);
}

// A probe in millimetres read as inches: the fit reproduces the impedance, but
// with permittivities below 1, which no soil has. Those points count as points
// where no soil fits, and their values are written as the fit gave them.
TEST(CsvFile, APermittivityBelowOneCountsAsNoSoilFitting) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 120;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    const std::vector<std::string> inches = {"--dimensions", "300 20 80 10 2 0 0 0 d"};
    std::vector<std::string> words = {"--csv"};
    words.insert(words.end(), inches.begin(), inches.end());
    words.insert(words.end(), {"probe.s1p", "probe.csv"});
    const ProgramRun run = runVok(words, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    int belowOne = 0, unfitted = 0, rows = 0;
    for (const std::string& line : linesOf(readFileText(dir.file("probe.csv")))) {
        double frequency = 0, permittivity = 0, residual = 0;
        if (std::sscanf(line.c_str(), "%lf,%lf", &frequency, &permittivity) != 2) continue;
        ++rows;
        std::sscanf(line.c_str() + line.rfind(',') + 1, "%lf", &residual);
        belowOne += permittivity < 1 && residual <= 1e-3;
        unfitted += permittivity < 1 || residual > 1e-3;
    }
    EXPECT_EQ(rows, 120);
    EXPECT_GT(belowOne, 10);  // fits of no soil, written as they are
    EXPECT_EQ(run.standardError, "vok: no soil fits the measurement at " +
                                     std::to_string(unfitted) + " of 120 points\n");

    // The results file says the same, with the same values.
    words = inches;
    words.insert(words.end(), {"probe.s1p", "probe.txt"});
    const ProgramRun results = runVok(words, dir.path());
    EXPECT_EQ(results.standardError, run.standardError);
    int below = 0;
    for (const ResultsLine& line : parseResultsText(readFileText(dir.file("probe.txt"))))
        below += line.permittivity < 1;
    EXPECT_GE(below, belowOne);
}

}  // namespace
