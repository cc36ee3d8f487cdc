// `vok --nec`: its command line, and the built program's cards read back by a
// real NEC engine against the values of vok's own CSV.
#include "vok/nec_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/nec_engine.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"
#include "vok/command_line.h"

using namespace vok;

namespace {

// Each case pairs a text with the list readFrequencyList must produce, and an empty expected list
// means the text is refused. Spaces around items and a leading point (".5") are accepted, while a
// trailing or doubled comma, a sign, zero, an exponent, inf, nan, a unit or a second point all
// refuse the whole text.
TEST(NecRequest, ReadsFrequenciesAsAJobFileDoes) {
    struct Case {
        const char* text;
        std::vector<float> frequencies;  // empty: refused
    };
    const Case cases[] = {
        {"7", {7.0f}},
        {"7,14.15,21", {7.0f, 14.15f, 21.0f}},
        {" 7 , .5 ", {7.0f, 0.5f}},
        {"", {}},
        {"7,", {}},
        {"7,,14", {}},
        {"-7", {}},
        {"+7", {}},
        {"0", {}},
        {"0.0", {}},
        {"1e3", {}},
        {"inf", {}},
        {"nan", {}},
        {"7MHz", {}},
        {"1.2.3", {}},
        {".", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<float> frequencies;
        const bool read = readFrequencyList(c.text, frequencies);
        // The return value alone decides acceptance; the list is compared only after a successful
        // read, so nothing is asserted about what a refused read leaves in the vector.
        EXPECT_EQ(read, !c.frequencies.empty());
        if (read) {
            // Exact float equality: each parsed value must be the float nearest its decimal text,
            // as the literal on the other side is.
            EXPECT_EQ(frequencies, c.frequencies);
        }
    }
}

// After --nec, options may sit before, between or after the two names, and the two --at values add
// up in order (7 and 14.15, then 21) instead of the last one replacing the first.
TEST(NecRequest, TakesOptionsAnywhereAfterNec) {
    const char* argv[] = {"vok",  "--nec",   "m.s1p",   "--ground", "0",
                          "--at", "7,14.15", "out.nec", "--at",     "21"};
    VokCommand command;
    std::string error;
    // The ten entries of argv are passed as the count; the error text is shown only when the read
    // fails.
    ASSERT_EQ(readVokCommand(10, argv, command, error), CommandLineRead::Run) << error;
    EXPECT_EQ(command.form, VokForm::Nec);
    EXPECT_EQ(command.names, (std::vector<std::string>{"m.s1p", "out.nec"}));
    EXPECT_EQ(command.necFrequencies, (std::vector<float>{7.0f, 14.15f, 21.0f}));
    // A "--ground" of "0" is read as the reflection-coefficient ground.
    EXPECT_EQ(command.necGround, NecGround::ReflectionCoefficient);
}

// A folder with a measurement of soil whose permittivity and conductivity
// change with frequency, from 1 to 30 MHz.
struct Site {
    TempDir dir;
    MeasurementPlan plan;

    // The plan is written once per Site, so every test that builds a Site gets its own folder
    // holding one measurement, m.s1p.
    Site() {
        plan.soil = {15, 5, -0.1, 0.2};
        // Forty points spread from 1 to 30 MHz, so any --at value outside that span is left out.
        plan.points = 40;
        plan.startMhz = 1;
        plan.stopMhz = 30;
        // A failed write is recorded but the constructor goes on; the later runs then fail on the
        // missing file.
        EXPECT_TRUE(writeMeasurementFile(dir.file("m.s1p"), plan));
    }
    // The arguments are taken by value so that "--nec" can be put first without touching the
    // caller's list; the run's working folder is the site's, so relative names such as "m.s1p"
    // resolve inside it.
    ProgramRun vok(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "--nec");
        return runProgram(VOK_PROGRAM, arguments, dir.path());
    }
};

// frequency, permittivity, conductivity (mS/m) of every row of vok's CSV.
std::vector<std::vector<double>> csvRows(const std::string& text) {
    // Each row keeps the first three cells of its CSV line, parsed with std::stod, which throws on
    // a cell that is not a number; any further cells are ignored.
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    // The first line is read and thrown away so that the header's text never reaches std::stod.
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<double> row;
        std::istringstream cells(line);
        std::string cell;
        while (row.size() < 3 && std::getline(cells, cell, ',')) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

// The CSV's values at a frequency, on the straight line between its rows.
std::vector<double> csvValuesAt(const std::vector<std::vector<double>>& rows, double mhz) {
    // The rows must rise in frequency: the loop takes the first row i at or above mhz and mixes it
    // with row i-1. Example: rows at 10 and 12 MHz with permittivities 20 and 30, asked at 11 MHz,
    // give t = 0.5 and 25.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (mhz > rows[i][0]) continue;
        const double t = (mhz - rows[i - 1][0]) / (rows[i][0] - rows[i - 1][0]);
        return {(1 - t) * rows[i - 1][1] + t * rows[i][1],
                (1 - t) * rows[i - 1][2] + t * rows[i][2]};
    }
    // Empty when mhz lies above the last row; the caller's size check then stops the test.
    return {};
}

// Every line of the output belongs to a block: GN, FR, XQ.
void expectBlocksOnly(const std::string& text, std::size_t blocks) {
    // One block is a GN card (type 0 or 2, permittivity with three decimals, conductivity with
    // six), an FR card with one frequency and a step of 0.000, and XQ. Because "*" also matches
    // zero blocks, the line count below pins the number of blocks.
    static const std::regex block(
        "(GN  [02]    0    0    0 {1,}[0-9]+\\.[0-9]{3} {1,}[0-9]\\.[0-9]{6}\n"
        "FR  0    1    0    0 {1,}[0-9]+\\.[0-9]{3,6}     0\\.000\n"
        "XQ\n)*");
    EXPECT_TRUE(std::regex_match(text, block)) << text;
    EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 3 * blocks);
}

// vok's own CSV of the same file is the reference: each card's soil must match the CSV
// interpolated at the card's frequency, as the NEC engine reads it back.
TEST(NecExportProgram, ANecEngineReadsTheFrequenciesAndSoilOfVoksCsv) {
    if (necEnginePath().empty()) GTEST_SKIP() << "nec2c is not installed";
    Site site;
    const ProgramRun csv = runProgram(VOK_PROGRAM, {"--csv", "m.s1p"}, site.dir.path());
    ASSERT_EQ(csv.exitCode, 0) << csv.standardError;
    const auto rows = csvRows(csv.standardOutput);
    const std::vector<double> frequencies = {1, 3.5, 7, 14.15, 21, 30};
    // Both grounds are tried: "2" must make the engine report its Sommerfeld solution, and "0" the
    // reflection-coefficient approximation.
    for (const char* ground : {"2", "0"}) {
        SCOPED_TRACE(ground);
        const ProgramRun cards =
            site.vok({"m.s1p", "--at", "1,3.5,7,14.15,21,30", "--ground", ground});
        ASSERT_EQ(cards.exitCode, 0) << cards.standardError;
        // Every asked frequency lies within 1 to 30 MHz, so nothing may be left out and standard
        // error stays empty.
        EXPECT_EQ(cards.standardError, "");
        expectBlocksOnly(cards.standardOutput, frequencies.size());

        std::vector<NecEngineRun> runs;
        std::string problem;
        // The test expects one engine run per FR card, in the order of the cards, since runs[i] is
        // compared with frequencies[i].
        ASSERT_TRUE(runNecEngine(necDeckWith(cards.standardOutput), site.dir.path(), runs, problem))
            << problem;
        ASSERT_EQ(runs.size(), frequencies.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(frequencies[i]);
            const std::vector<double> values = csvValuesAt(rows, frequencies[i]);
            ASSERT_EQ(values.size(), 2u);
            // The tolerance is relative: at 14.15 MHz it is about 0.0007 MHz.
            EXPECT_NEAR(runs[i].frequencyMhz, frequencies[i], 5e-5 * frequencies[i]);
            EXPECT_EQ(runs[i].groundModel, std::string(ground) == "2"
                                               ? "SOMMERFELD SOLUTION"
                                               : "REFLECTION COEFFICIENT APPROXIMATION");
            // The card's three decimals, and the engine's.
            EXPECT_NEAR(runs[i].permittivity, values[0], 0.0011);
            // S/m in the card; the engine shows four digits.
            EXPECT_NEAR(runs[i].conductivity, values[1] / 1000, 6e-4 * values[1] / 1000 + 5e-7);
        }
    }
}

// Of 0.5, 7 and 40 MHz only 7 lies in the measurement, so one card is written and the exit code is
// still 0; each left-out frequency gets its own line, in the order asked.
TEST(NecExportProgram, LeavesOutFrequenciesBeyondTheMeasurementNamingEach) {
    Site site;
    const ProgramRun run = site.vok({"m.s1p", "--at", "0.5,7,40"});
    EXPECT_EQ(run.exitCode, 0);
    expectBlocksOnly(run.standardOutput, 1);
    // The FR card carries the frequency with three decimals and a step of 0.000.
    EXPECT_NE(run.standardOutput.find("     7.000     0.000\n"), std::string::npos);
    EXPECT_EQ(run.standardError,
              "vok: left out 0.5 MHz: 'm.s1p' has values from 1 to 30 MHz\n"
              "vok: left out 40 MHz: 'm.s1p' has values from 1 to 30 MHz\n");
}

// A sweep from 1 to 30 MHz in steps of 1 MHz on which a rod lost contact at
// 13 and 14 MHz: no soil fits those two points. A value that rests on either
// (the point itself, or an interval that takes a share of it) never reaches a
// card; one at a good point beside them does.
TEST(NecExportProgram, NoCardRestsOnAPointWhereNoSoilFits) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 30;
    plan.startMhz = 1;
    plan.stopMhz = 30;
    // With linear spacing, 30 points from 1 to 30 MHz lie 1 MHz apart, so point index i is at 1 +
    // i MHz.
    plan.logarithmic = false;
    // Indices 12 and 13 are therefore the 13 and 14 MHz points named in the messages below.
    plan.lostContactPoints = {12, 13};
    ASSERT_TRUE(writeMeasurementFile(dir.file("field.s1p"), plan));

    // 12 MHz sits exactly on a good point and 15 and 16 lie between good ones; 12.7 takes a share
    // of 13, 13.5 of both bad points and 14.2 of 14, so those four and 13 itself are left out.
    const ProgramRun run = runProgram(
        VOK_PROGRAM, {"--nec", "field.s1p", "--at", "7.1,12,12.7,13,13.5,14.2,15,16"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    // The last line counts the bad points of the whole sweep and comes after the lines for the
    // left-out frequencies.
    EXPECT_EQ(run.standardError,
              "vok: left out 12.7 MHz: no soil fits 'field.s1p' at 13 MHz\n"
              "vok: left out 13 MHz: no soil fits 'field.s1p' at 13 MHz\n"
              "vok: left out 13.5 MHz: no soil fits 'field.s1p' at 13 and 14 MHz\n"
              "vok: left out 14.2 MHz: no soil fits 'field.s1p' at 14 MHz\n"
              "vok: no soil fits the measurement at 2 of 30 points\n");
    // Four cards remain: 7.1, 12, 15 and 16 MHz.
    expectBlocksOnly(run.standardOutput, 4);
    if (!necEnginePath().empty()) {
        std::vector<NecEngineRun> runs;
        std::string problem;
        ASSERT_TRUE(runNecEngine(necDeckWith(run.standardOutput), dir.path(), runs, problem))
            << problem;
        const double frequencies[] = {7.1, 12, 15, 16};
        ASSERT_EQ(runs.size(), std::size(frequencies));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(frequencies[i]);
            EXPECT_NEAR(runs[i].frequencyMhz, frequencies[i], 1e-4);
            // The soil the file was made of, not the open circuit's.
            EXPECT_NEAR(runs[i].permittivity, soilPermittivity(plan.soil, frequencies[i]), 0.002);
            EXPECT_NEAR(runs[i].conductivity, soilConductivity(plan.soil, frequencies[i]) / 1000,
                        1e-5);
        }
    }

    // Nothing left: one line for all, and no file.
    const ProgramRun none = runProgram(
        VOK_PROGRAM, {"--nec", "field.s1p", "--at", "13.5,40,14", "out.nec"}, dir.path());
    // When no card is left the run fails: one line joins each frequency's reason with "; " in the
    // order asked, and out.nec is never created.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.standardError,
              "vok: no NEC card written: 13.5 MHz: no soil fits 'field.s1p' at 13 and 14 MHz; "
              "40 MHz: 'field.s1p' has values from 1 to 30 MHz; 14 MHz: no soil fits 'field.s1p' "
              "at 14 MHz\n");
    EXPECT_FALSE(fileExists(dir.file("out.nec")));
}

// Without an output name the cards go to standard output; with one they replace an older file byte
// for byte, print nothing and leave no other file in the folder, and "-" again means standard
// output.
TEST(NecExportProgram, SavesTheCardsAsEveryOutputIsSaved) {
    Site site;
    const ProgramRun printed = site.vok({"m.s1p", "--at", "7,14"});
    ASSERT_EQ(printed.exitCode, 0) << printed.standardError;
    ASSERT_TRUE(writeFileText(site.dir.file("antenna.nec"), "old cards\n"));
    const ProgramRun saved = site.vok({"m.s1p", "antenna.nec", "--at", "7,14"});
    EXPECT_EQ(saved.exitCode, 0) << saved.standardError;
    EXPECT_EQ(saved.standardOutput, "");
    EXPECT_EQ(readFileText(site.dir.file("antenna.nec")), printed.standardOutput);
    EXPECT_EQ(directoryEntries(site.dir.path()),
              (std::vector<std::string>{"antenna.nec", "m.s1p"}));
    const ProgramRun dash = site.vok({"m.s1p", "-", "--at", "7,14"});
    EXPECT_EQ(dash.standardOutput, printed.standardOutput);
}

// Each case ends with its exit code (1 unless given), nothing on standard output, one line on
// standard error that contains the given text, and a folder that still holds only "folder" and
// m.s1p.
TEST(NecExportProgram, FailuresEndWithOneLineAndLeaveNoFile) {
    Site site;
    ASSERT_EQ(::mkdir(site.dir.file("folder").c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
        int exitCode = 1;
    };
    const Case cases[] = {
        // Mistakes of the command line end with exit code 2.
        {{"m.s1p", "out.nec"}, "--nec needs the frequencies of the cards", 2},
        {{"m.s1p", "--at"}, "--at needs a value", 2},
        {{"m.s1p", "--at", "7;14", "out.nec"}, "--at takes frequencies in MHz", 2},
        {{"m.s1p", "--at", "7", "--ground", "1", "out.nec"}, "--ground takes 2", 2},
        {{"m.s1p", "--at", "7", "--grund", "2", "out.nec"}, "unknown option '--grund'", 2},
        {{"m.s1p", "out.nec", "more.nec", "--at", "7"}, "usage: vok --nec", 2},
        {{"--at", "7"}, "usage: vok --nec", 2},
        {{"m.s1p", "--at", "40,0.5", "out.nec"},
         "no NEC card written: 40 MHz, 0.5 MHz: 'm.s1p' has values from 1 to 30 MHz"},
        {{"missing.s1p", "--at", "7", "out.nec"}, "missing.s1p"},
        {{"m.s1p", "--at", "7", "none/out.nec"}, "cannot create 'none/out.nec'"},
        {{"m.s1p", "--at", "7", "folder"}, "'folder'"},
        {{"m.s1p", "--at", "7", "m.s1p"}, "'m.s1p' is the file being converted"},
    };
    // Read before the cases, so that the last check can show that no case, including the one
    // naming m.s1p as output, changed the measurement.
    const std::string measurement = readFileText(site.dir.file("m.s1p"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun run = site.vok(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_NE(run.standardError.find(c.says), std::string::npos) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        // The folder's exact entries show that no output or temporary file was left behind by any
        // case.
        EXPECT_EQ(directoryEntries(site.dir.path()), (std::vector<std::string>{"folder", "m.s1p"}));
        EXPECT_TRUE(directoryEntries(site.dir.file("folder")).empty());
    }
    EXPECT_EQ(readFileText(site.dir.file("m.s1p")), measurement);
}

TEST(NecExportProgram, AFolderTheUserMayNotWriteGetsNoCards) {
    // setpriv runs vok as nobody with no supplementary groups, so the 0555 folder refuses new
    // files even when the test itself runs as root.
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    Site site;
    // The temporary folder is opened to other users, and vok is copied into it, so that nobody can
    // reach both the program and the measurement.
    ASSERT_EQ(::chmod(site.dir.path().c_str(), 0755), 0);
    const std::string program = site.dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    ASSERT_EQ(::mkdir(site.dir.file("locked").c_str(), 0555), 0);
    const ProgramRun run = runProgram("/usr/bin/setpriv",
                                      {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                       program, "--nec", "m.s1p", "--at", "7", "locked/out.nec"},
                                      site.dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "vok: cannot create 'locked/out.nec': Permission denied\n");
    EXPECT_TRUE(directoryEntries(site.dir.file("locked")).empty());
}

}  // namespace
