// The printed table, to the character, with and without colour.
#include "zav/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "zav/notes.h"

using namespace zav;

namespace {

FrequencyRow row(float frequency, int count, float minE, float maxE, float minS, float maxS,
                 float averageE, float averageS) {
    // A row whose averages come out as given: one vector of that length and
    // angle with weight 1.
    FrequencyRow r;
    r.frequency = frequency;
    r.count = count;
    r.minPermittivity = minE;
    r.maxPermittivity = maxE;
    r.minConductivity = minS;
    r.maxConductivity = maxS;
    r.magnitudeSum = std::hypot(averageE, averageS);
    r.angleSum = std::atan(averageE / averageS);
    r.weightSum = 1.0f;
    return r;
}

const char* const heading =
    "\n"
    "                Permittivity        Conductivity\n"
    "  MHz    #     Min   Zav   Max     Min   Zav   Max\n";

TEST(Table, PrintsRowsInTheirColumns) {
    FrequencyRow empty;
    empty.frequency = 250.0f;
    const std::vector<FrequencyRow> rows = {
        row(100.5f, 3, 10.2f, 15.7f, 3.1f, 45.25f, 12.34f, 20.0f),
        empty,
        row(0.5f, 2, 1.0f, 2.0f, 3.0f, 4.0f, 1.5f, 3.5f),
        // Overflowing values widen their statement; the averages still start
        // at columns 20 and 40 and overwrite what stands there.
        row(12.0f, 1, 1000.0f, 1000.0f, 1234567.0f, 1234567.0f, 1000.0f, 1234567.0f),
    };
    ConsoleLines console(false);
    printTable(rows, console);
    EXPECT_EQ(console.takeAll(),
              std::string(heading) +
                  "100.5    3    10.2  12.3  15.7     3.1  20.0  45.3\n"
                  "250.0    0\n"
                  " .500    2     1.0   1.5   2.0     3.0   3.5   4.0\n"
                  " 12.0    1   %1000.%1000.0 %1000.0   % % 12.3E+5     % 12.3E+5\n");
}

TEST(Table, NoMeasurementsLeavesTheHeadingsOnly) {
    ConsoleLines console(false);
    printTable({}, console);
    EXPECT_EQ(console.takeAll(), heading);
}

// Weights that sum to 0 (or sums beyond single precision) give no average:
// its cells stay blank, in the table as in the CSV, and a note says why.
TEST(Table, AWeightSumOfZeroLeavesTheAverageCellsBlank) {
    FrequencyRow r = row(10.0f, 1, 5.0f, 5.0f, 2.0f, 2.0f, 5.0f, 2.0f);
    r.magnitudeSum = 0.0f;
    r.angleSum = 0.0f;
    r.weightSum = 0.0f;
    FrequencyRow overflowing = row(0.5f, 2, 5.0f, 5.0f, 2.0f, 2.0f, 5.0f, 2.0f);
    overflowing.magnitudeSum = overflowing.weightSum = INFINITY;
    const FrequencyRow fine = row(20.0f, 1, 5.0f, 5.0f, 2.0f, 2.0f, 5.0f, 2.0f);
    ConsoleLines console(false);
    printTable({r, overflowing, fine}, console);
    EXPECT_EQ(console.takeAll(), std::string(heading) +
                                     " 10.0    1     5.0         5.0     2.0         2.0\n"
                                     " .500    2     5.0         5.0     2.0         2.0\n"
                                     " 20.0    1     5.0   5.0   5.0     2.0   2.0   2.0\n");
    printTableCsv({r}, console);
    const std::string csv = console.takeAll();
    EXPECT_EQ(csv.substr(csv.find('\n') + 1), "10,1,5,,5,2,,2\n");
    EXPECT_EQ(missingAverageNotes({r, overflowing, fine, FrequencyRow{}}),
              (std::vector<std::string>{
                  "10 MHz: no average, since the weights of its measurements sum to 0",
                  "0.5 MHz: no average, since the sums of its weights and values are too large"}));
}

TEST(Table, ColoursMinimaAndMaximaDarkGrey) {
    ConsoleLines console(true);
    printTable({row(100.0f, 1, 10.0f, 10.0f, 5.0f, 5.0f, 10.0f, 5.0f)}, console);
    const std::string grey = "\x1b[90m";
    const std::string normal = "\x1b[0m";
    EXPECT_EQ(console.takeAll(),
              "\n"
              "                Permittivity        Conductivity\n"
              "  MHz    #     " +
                  grey + "Min" + normal + "   Zav   " + grey + "Max" + normal + "     " + grey +
                  "Min" + normal + "   Zav   " + grey + "Max" + normal + "\n" + "100.0    1" +
                  grey + "    10.0 " + normal + " 10.0" + grey + "  10.0     5.0 " + normal +
                  "  5.0" + grey + "   5.0" + normal + "\n");
}

TEST(Table, MovingBackwardsToAColumnGoesToTheNextLine) {
    ConsoleLines console(false);
    console.print("abcdef");
    console.moveToColumn(3);
    console.print("X");
    console.toLineStart();
    console.print("Y");
    console.moveToColumn(6);
    console.print("Z\n");
    EXPECT_EQ(console.takeAll(), "abcdef\nY X  Z\n");
}

// How to use zav here: in a terminal, or a double-click on a Linux desktop;
// no other system's program names or menus. An empty line, then lines that
// start with a blank and fit a terminal of 52 columns.
TEST(Table, HelpScreen) {
    ConsoleLines console(false);
    printHelp(console);
    const std::string text = console.takeAll();
    EXPECT_EQ(text.substr(0, 50), "\n Create xxx.zav with a list of measurement files\n");
    EXPECT_NE(text.find("run \"zav xxx.zav\" in a terminal"), std::string::npos);
    EXPECT_NE(text.find(" optional averaging weight, which defaults to 1.\n"), std::string::npos);
    for (const char* foreign : {".exe", "Open with", "Always use this app", "right-click"})
        EXPECT_EQ(text.find(foreign), std::string::npos) << foreign;
    std::size_t at = 1;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        SCOPED_TRACE(text.substr(at, end - at));
        EXPECT_EQ(text[at], ' ');
        EXPECT_LE(end - at, 52u);
    }
    EXPECT_EQ(at, text.size());
}

}  // namespace
