// `zav --nec`: the job's weighted averages as NEC ground cards, read back by a
// real NEC engine against zav's own CSV, and the same cards as `vok --nec`
// for a measurement alone.
#include "zav/nec_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/nec_engine.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace zav;

namespace {

// A folder with two measurements of different soils: a.s1p from 1 to 30 MHz,
// b.s1p from 2 to 10 MHz.
struct Site {
    // Each Site gets a folder of its own; the measurements, job.zav and any cards written land in
    // it, and zav and vok run with it as their working folder, so the tests name every file by its
    // bare name.
    TempDir dir;

    // Writes both measurement files when the Site is made, so every test that makes one finds
    // a.s1p and b.s1p in place before it writes a job.
    Site() {
        MeasurementPlan a;
        a.soil = {15, 5, -0.1, 0.2};
        a.points = 40;
        a.startMhz = 1;
        a.stopMhz = 30;
        EXPECT_TRUE(writeMeasurementFile(dir.file("a.s1p"), a));
        // A copy of a's plan: b keeps its 40 points and changes only its soil and its span.
        MeasurementPlan b = a;
        b.soil = {25, 12, 0, 0};
        b.startMhz = 2;
        b.stopMhz = 10;
        EXPECT_TRUE(writeMeasurementFile(dir.file("b.s1p"), b));
    }
    // Rewrites job.zav on every call, so one Site can run several jobs in turn, then runs zav as
    // `--nec job.zav` followed by the given arguments; arguments is taken by value so its front
    // can be filled without touching the caller's vector.
    ProgramRun zav(const std::string& job, std::vector<std::string> arguments) const {
        EXPECT_TRUE(writeFileText(dir.file("job.zav"), job));
        arguments.insert(arguments.begin(), {"--nec", "job.zav"});
        return runProgram(ZAV_PROGRAM, arguments, dir.path());
    }
};

// frequency, permittivity_avg and conductivity_avg_ms_per_m of each row of
// zav's CSV that has values.
std::vector<std::vector<double>> averagesOfCsv(const std::string& text) {
    // Rows come back in the CSV's order, so a test can pair the i-th row with the i-th block of
    // cards.
    std::vector<std::vector<double>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        std::string cell;
        while (std::getline(split, cell, ',')) cells.push_back(cell);
        // A row with fewer than eight cells, or with nothing in its fourth cell, has no values, as
        // at a frequency no measurement reaches; std::stod would throw on the empty cell, so such
        // rows are skipped before it.
        if (cells.size() < 8 || cells[3].empty()) continue;
        rows.push_back({std::stod(cells[0]), std::stod(cells[3]), std::stod(cells[6])});
    }
    return rows;
}

// Calls necBlocksOfRows directly on hand-built rows: only the third row, which has a count and a
// nonzero weight sum, yields its GN, FR and XQ cards, and the other two land in leftOut in row
// order, each with its own reason.
TEST(NecJob, LeavesOutRowsWithoutValuesAndSaysWhy) {
    std::vector<FrequencyRow> rows(3);
    rows[0].frequency = 7.0f;  // no measurement
    rows[1].frequency = 14.15f;
    // One measurement reached this row but its weight was 0, unlike row 0, whose count stays 0.
    rows[1].count = 1;  // weights summing to 0
    rows[1].magnitudeSum = 0;
    rows[1].weightSum = 0;
    rows[2].frequency = 21.0f;
    rows[2].count = 1;
    rows[2].magnitudeSum = 10;
    rows[2].angleSum = 1.5707964f;  // conductivity 0
    rows[2].weightSum = 1;
    rows[2].minPermittivity = rows[2].maxPermittivity = 10;
    rows[2].minConductivity = rows[2].maxConductivity = 0;
    std::vector<std::string> leftOut;
    // The same vector is passed as both arguments; the one block carries permittivity 10.000 and
    // conductivity 0.000000 at 21 MHz.
    EXPECT_EQ(necBlocksOfRows(rows, rows, NecGround::SommerfeldNorton, leftOut),
              "GN  2    0    0    0    10.000  0.000000\n"
              "FR  0    1    0    0    21.000     0.000\n"
              "XQ\n");
    EXPECT_EQ(leftOut,
              (std::vector<std::string>{"7 MHz: no measurement of the job has values there",
                                        "14.15 MHz: the weights of its measurements sum to 0"}));
}

// Values whose vector average over one measurement moves a card's last decimal.
TEST(NecJob, AMeasurementAloneGivesItsOwnValues) {
    // Each pair is placed at both 7 and 8 MHz, so the row at 7 MHz sees the same values whichever
    // point it draws on; with weight 1 and weight 3 alike, the cards must match those
    // appendNecBlock writes straight from the values.
    const float values[][2] = {{14.4365f, 34.85799f}, {41.27501f, 10.2225f}, {29.5785f, 45.44475f}};
    for (const auto& value : values) {
        for (const float weight : {1.0f, 3.0f}) {
            SCOPED_TRACE(value[0]);
            auto curve = std::make_unique<ResultBuffer>();
            curve->points[0] = {7.0f, value[0], value[1]};
            curve->points[1] = {8.0f, value[0], value[1]};
            // Marks points 0 and 1 as the two points of the curve.
            curve->lastIndex = 1;
            std::vector<FrequencyRow> rows(1);
            rows[0].frequency = 7.0f;
            accumulateMeasurement(rows, *curve, weight);
            std::vector<std::string> leftOut;
            std::string expected;
            appendNecBlock(expected, NecGround::SommerfeldNorton, 7.0f, value[0], value[1]);
            // Any rounding in the sums that moves a printed decimal makes this fail, since
            // expected holds cards built without any averaging.
            EXPECT_EQ(necBlocksOfRows(rows, rows, NecGround::SommerfeldNorton, leftOut), expected);
        }
    }
}

// zav's CSV gives the reference averages; the cards of the same job, for ground 2 and then ground
// 0, are fed to the NEC engine, and each run must report the frequency, ground model, permittivity
// and conductivity of the CSV row at the same index. Skipped when no engine is found.
TEST(NecJobProgram, ANecEngineReadsTheFrequenciesAndAveragesOfZavsCsv) {
    if (necEnginePath().empty()) GTEST_SKIP() << "nec2c is not installed";
    Site site;
    // b.s1p has weight 3; 40 MHz lies above both spans, since a.s1p stops at 30 MHz, so five of
    // the six frequencies have values.
    const std::string job = "a.s1p\nb.s1p 3\n2\n3.5\n7\n10\n14.15\n40\n";
    const ProgramRun csv = [&] {
        EXPECT_TRUE(writeFileText(site.dir.file("job.zav"), job));
        return runProgram(ZAV_PROGRAM, {"--csv", "job.zav"}, site.dir.path());
    }();
    ASSERT_EQ(csv.exitCode, 0) << csv.standardError;
    const auto averages = averagesOfCsv(csv.standardOutput);
    ASSERT_EQ(averages.size(), 5u);  // 40 MHz has none
    for (const char* ground : {"2", "0"}) {
        SCOPED_TRACE(ground);
        const ProgramRun cards = site.zav(job, {"--ground", ground});
        ASSERT_EQ(cards.exitCode, 0) << cards.standardError;
        EXPECT_EQ(cards.standardError,
                  "zav: left out 40 MHz: no measurement of the job has values there\n");
        // Three cards (GN, FR, XQ) for each of the five frequencies with values: 5 × 3 = 15 lines,
        // and none for 40 MHz.
        EXPECT_EQ(std::count(cards.standardOutput.begin(), cards.standardOutput.end(), '\n'), 15);

        std::vector<NecEngineRun> runs;
        std::string problem;
        ASSERT_TRUE(runNecEngine(necDeckWith(cards.standardOutput), site.dir.path(), runs, problem))
            << problem;
        ASSERT_EQ(runs.size(), averages.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(averages[i][0]);
            EXPECT_NEAR(runs[i].frequencyMhz, averages[i][0], 5e-5 * averages[i][0]);
            EXPECT_EQ(runs[i].groundModel, std::string(ground) == "2"
                                               ? "SOMMERFELD SOLUTION"
                                               : "REFLECTION COEFFICIENT APPROXIMATION");
            // The GN card prints permittivity with three decimals, so rounding alone can move it
            // by 0.0005; the tolerance allows a little more.
            EXPECT_NEAR(runs[i].permittivity, averages[i][1], 0.0011);
            // The CSV column is in mS/m and the engine reports S/m, hence the division by 1000;
            // the card prints conductivity with six decimals, so the fixed 5e-7 covers that
            // rounding when the conductivity is small, and the relative part covers the rest.
            EXPECT_NEAR(runs[i].conductivity, averages[i][2] / 1000,
                        6e-4 * averages[i][2] / 1000 + 5e-7);
        }
    }
}

// zav with one measurement of default weight must print byte for byte what vok --nec prints for
// that measurement at the same frequencies: six frequencies, three cards each, 18 lines.
TEST(NecJobProgram, AMeasurementAloneGivesTheCardsOfVokNec) {
    Site site;
    const ProgramRun job = site.zav("a.s1p\n1\n3.5\n7\n14.15\n21\n30\n", {});
    ASSERT_EQ(job.exitCode, 0) << job.standardError;
    const ProgramRun vok =
        runProgram(VOK_PROGRAM, {"--nec", "a.s1p", "--at", "1,3.5,7,14.15,21,30"}, site.dir.path());
    ASSERT_EQ(vok.exitCode, 0) << vok.standardError;
    EXPECT_EQ(job.standardOutput, vok.standardOutput);
    EXPECT_EQ(std::count(job.standardOutput.begin(), job.standardOutput.end(), '\n'), 18);
}

// field.s1p lost contact at 13 and 14 MHz (no soil fits there); good.s1p is
// another soil over the same sweep. The table keeps its arithmetic and the
// notice names the rows that field.s1p spoils; the cards average only the
// values that rest on fitted points, and a frequency that has none is left
// out with its line.
TEST(NecJobProgram, CardsAverageOnlyValuesOfPointsWhereSoilFits) {
    TempDir dir;
    MeasurementPlan field;
    field.points = 30;
    field.startMhz = 1;
    field.stopMhz = 30;
    field.logarithmic = false;
    // 30 points spread linearly from 1 to 30 MHz sit 1 MHz apart, so indices 12 and 13 are the
    // points at 13 and 14 MHz; the notice below places them in the rows of 12.7 and 13.5 MHz and
    // not in those of 7 or 15 MHz.
    field.lostContactPoints = {12, 13};
    ASSERT_TRUE(writeMeasurementFile(dir.file("field.s1p"), field));
    // A copy of field's plan, so good.s1p has the same sweep; it keeps every point and has a soil
    // of its own.
    MeasurementPlan good = field;
    good.lostContactPoints.clear();
    good.soil = {30, 5, 0, 0};
    ASSERT_TRUE(writeMeasurementFile(dir.file("good.s1p"), good));
    const std::string frequencies = "7\n12.7\n13.5\n15\n";
    ASSERT_TRUE(writeFileText(dir.file("both.zav"), "field.s1p\ngood.s1p\n" + frequencies));
    ASSERT_TRUE(writeFileText(dir.file("field.zav"), "field.s1p\n" + frequencies));
    const std::string notice =
        "zav: field.s1p: no soil fits at 2 of 30 points, which enter the rows of 12.7 and "
        "13.5 MHz\n";

    // The table: both measurements count at every row, as they always have.
    const ProgramRun table = runProgram(ZAV_PROGRAM, {"--csv", "both.zav"}, dir.path());
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(table.standardError, notice);
    std::istringstream rows(table.standardOutput);
    std::string row;
    std::getline(rows, row);
    int counted = 0;
    while (std::getline(rows, row)) {
        ++counted;
        // row.find(',') is the end of the frequency cell, so these three characters are the count
        // cell with its commas: both measurements count at every row.
        EXPECT_EQ(row.substr(row.find(','), 3), ",2,") << row;
    }
    EXPECT_EQ(counted, 4);

    // The cards: at 12.7 and 13.5 MHz good.s1p alone, as vok gives it.
    const ProgramRun both = runProgram(ZAV_PROGRAM, {"--nec", "both.zav"}, dir.path());
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_EQ(both.standardError, notice);
    const ProgramRun goodAlone =
        runProgram(VOK_PROGRAM, {"--nec", "good.s1p", "--at", "12.7,13.5"}, dir.path());
    ASSERT_EQ(goodAlone.exitCode, 0);
    std::vector<std::string> blocks;  // GN, FR and XQ each
    // Cuts the output after each XQ line, so each block holds the cards of one frequency in job
    // order: 7, 12.7, 13.5 and 15 MHz.
    for (std::size_t at = 0; at < both.standardOutput.size();) {
        const std::size_t end = both.standardOutput.find("XQ\n", at) + 3;
        blocks.push_back(both.standardOutput.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(blocks.size(), 4u);
    // Blocks 1 and 2 are the rows of 12.7 and 13.5 MHz, where field.s1p's values rest on unfitted
    // points, so only good.s1p's values enter them and they must equal vok's cards for good.s1p
    // alone.
    EXPECT_EQ(blocks[1] + blocks[2], goodAlone.standardOutput);

    // field.s1p alone: those rows get no card, and the engine reads the rest.
    const ProgramRun alone = runProgram(ZAV_PROGRAM, {"--nec", "field.zav"}, dir.path());
    EXPECT_EQ(alone.exitCode, 0);
    // With field.s1p alone nothing fitted is left at 12.7 and 13.5 MHz, so those two rows are left
    // out, each with its own line after the notice.
    EXPECT_EQ(alone.standardError, notice +
                                       "zav: left out 12.7 MHz: no soil fits its measurements "
                                       "there\n"
                                       "zav: left out 13.5 MHz: no soil fits its measurements "
                                       "there\n");
    // The skip comes after the checks on zav's own output, so those still run on a machine without
    // the engine.
    if (necEnginePath().empty()) GTEST_SKIP() << "nec2c is not installed";
    std::vector<NecEngineRun> runs;
    std::string problem;
    ASSERT_TRUE(runNecEngine(necDeckWith(alone.standardOutput), dir.path(), runs, problem))
        << problem;
    // Only 7 and 15 MHz have cards, so the engine does two runs.
    ASSERT_EQ(runs.size(), 2u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_NEAR(runs[i].frequencyMhz, i == 0 ? 7 : 15, 1e-4);
        EXPECT_NEAR(runs[i].permittivity, 20, 0.002);
        EXPECT_NEAR(runs[i].conductivity, 0.01, 1e-5);
    }
}

TEST(NecJobProgram, SavesTheCardsAndLeavesOutFrequenciesWhoseWeightsSumToZero) {
    Site site;
    // At 20 MHz only a.s1p has values, and its weight is 0.
    const std::string job = "a.s1p 0\nb.s1p\n7\n20\n";
    // Given an output name, zav writes the cards there and prints nothing on standard output; the
    // left-out frequency still gets its line on standard error.
    const ProgramRun saved = site.zav(job, {"cards.nec"});
    EXPECT_EQ(saved.exitCode, 0);
    EXPECT_EQ(saved.standardOutput, "");
    EXPECT_EQ(saved.standardError,
              "zav: left out 20 MHz: the weights of its measurements sum to 0\n");
    // With '-' the cards go to standard output, and they must equal the saved file byte for byte.
    const ProgramRun printed = site.zav(job, {"-"});
    EXPECT_EQ(readFileText(site.dir.file("cards.nec")), printed.standardOutput);
    // One block of three cards, for 7 MHz alone.
    EXPECT_EQ(std::count(printed.standardOutput.begin(), printed.standardOutput.end(), '\n'), 3);
    EXPECT_NE(printed.standardOutput.find("     7.000     0.000\n"), std::string::npos);
}

// Every case must exit 1 with nothing on standard output and exactly one line on standard error,
// leave the folder holding just what was there before the run, keep job.zav as written and, at the
// end, leave a.s1p unchanged, so no output file is left behind by a failure.
TEST(NecJobProgram, FailuresEndWithOneLineAndLeaveNoFile) {
    Site site;
    // An empty folder to give as the output name; writing there must fail and leave it empty.
    ASSERT_EQ(::mkdir(site.dir.file("folder").c_str(), 0755), 0);
    struct Case {
        std::string job;
        std::vector<std::string> arguments;
        const char* says;
    };
    // a.s1p spans 1 to 30 MHz, so neither 40 nor 0.5 MHz has values; with weight 0 the job's one
    // measurement gives 7 MHz no average.
    const Case cases[] = {
        {"a.s1p\n7\n", {"--ground", "1", "out.nec"}, "--ground takes 2"},
        {"a.s1p\n7\n", {"--ground"}, "--ground needs a value"},
        {"a.s1p\n7\n", {"out.nec", "more.nec"}, "unexpected argument 'more.nec'"},
        {"", {"out.nec"}, "no NEC card written: the job lists no frequency"},
        {"a.s1p\n40\n",
         {"out.nec"},
         "no NEC card written: 40 MHz: no measurement of the job has values there"},
        {"a.s1p\n40\n0.5\n",
         {"out.nec"},
         "no NEC card written: no frequency of the job has values (40, 0.5 MHz)"},
        {"a.s1p 0\n7\n", {"out.nec"}, "7 MHz: the weights of its measurements sum to 0"},
        {"a.s1p\n7\n", {"none/out.nec"}, "cannot create 'none/out.nec'"},
        {"a.s1p\n7\n", {"folder"}, "'folder'"},
        {"a.s1p\n7\n", {"job.zav"}, "'job.zav' is the job file"},
        {"a.s1p\n7\n", {"a.s1p"}, "'a.s1p' is a measurement of the job"},
    };
    // Read before the cases, so a case that names a.s1p as the output is caught if it overwrote
    // the measurement.
    const std::string measurement = readFileText(site.dir.file("a.s1p"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ProgramRun run = site.zav(c.job, c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_NE(run.standardError.find(c.says), std::string::npos) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_EQ(directoryEntries(site.dir.path()),
                  (std::vector<std::string>{"a.s1p", "b.s1p", "folder", "job.zav"}));
        EXPECT_TRUE(directoryEntries(site.dir.file("folder")).empty());
        EXPECT_EQ(readFileText(site.dir.file("job.zav")), c.job);
    }
    EXPECT_EQ(readFileText(site.dir.file("a.s1p")), measurement);
    // An option zav does not have is a slip of the command line: exit code 2.
    const ProgramRun slip = site.zav("a.s1p\n7\n", {"--at", "7", "out.nec"});
    EXPECT_EQ(slip.exitCode, 2);
    EXPECT_EQ(slip.standardError, "zav: unknown option '--at' (zav --help lists them)\n");
    EXPECT_FALSE(fileExists(site.dir.file("out.nec")));
    // A job file that cannot be read is an error here, not an empty job.
    const ProgramRun missing = runProgram(ZAV_PROGRAM, {"--nec", "missing.zav"}, site.dir.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.standardError, "zav: cannot open 'missing.zav': No such file or directory\n");
    // --nec without a job prints the usage line and exits 1.
    const ProgramRun bare = runProgram(ZAV_PROGRAM, {"--nec"}, site.dir.path());
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.standardError, "zav: usage: zav --nec JOB [--ground 0|2] [OUT.nec]\n");
}

}  // namespace
