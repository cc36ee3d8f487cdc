// The printed table, to the character, with and without colour.
#include "zav/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

TEST(Table, AWeightSumOfZeroShowsNoNumberAsAverage) {
    FrequencyRow r = row(10.0f, 1, 5.0f, 5.0f, 2.0f, 2.0f, 5.0f, 2.0f);
    r.magnitudeSum = 0.0f;
    r.angleSum = 0.0f;
    r.weightSum = 0.0f;
    ConsoleLines console(false);
    printTable({r}, console);
    const std::string text = console.takeAll();
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              " 10.0    1     5.0 %NaN    5.0     2.0 %NaN    2.0\n");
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

TEST(Table, HelpScreen) {
    ConsoleLines console(false);
    printHelp(console);
    const std::string text = console.takeAll();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_EQ(text.substr(0, 53), "\n Create xxx.zav with a list of VNA files and a list\n");
    EXPECT_NE(text.find("\n .zav files.\" Double-click on xxx.zav. Zav.exe will\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 49), " optional averaging weight, which defaults to 1.\n");
}

}  // namespace
