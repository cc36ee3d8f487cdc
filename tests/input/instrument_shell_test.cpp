// The instrument's shell as text: the grid formula, hertz on the command line,
// the replies of info, sweep, cal and bandwidth, the line-by-line check of a
// scan's reply (with the odd output users have seen), and the saved file.
#include "input/instrument_shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "input/measurement_reader.h"

using namespace vok;

namespace {

TEST(InstrumentShell, GridFrequenciesAreTheFirmwaresRoundedSteps) {
    // Independently: start + span * i / (n - 1) to the nearest whole hertz
    // (halves of an even n - 1 rounded up), in 128-bit arithmetic.
    std::mt19937_64 random(20260301);
    // The random grids have starts from 1 to 3000000000 and stops from the start up to 4294967294,
    // so the span never leaves 32 bits; they have 2 to 1001 points.
    for (int trial = 0; trial < 2000; ++trial) {
        InstrumentGrid grid;
        grid.start = static_cast<std::uint32_t>(random() % 3000000000u) + 1;
        grid.stop = grid.start + static_cast<std::uint32_t>(random() % (4294967295u - grid.start));
        grid.points = 2 + static_cast<int>(random() % 1000);
        SCOPED_TRACE(std::to_string(grid.start) + " " + std::to_string(grid.stop) + " " +
                     std::to_string(grid.points));
        // The reference is computed in 128-bit arithmetic, so it cannot overflow on any of these
        // grids.
        const unsigned __int128 span = grid.stop - grid.start;
        const unsigned __int128 n = static_cast<unsigned>(grid.points - 1);
        // A step of 1 + points / 7 samples about seven or eight points per grid; the two ends are
        // checked on their own below.
        for (int i = 0; i < grid.points; i += 1 + grid.points / 7) {
            // Adding n / 2 before dividing rounds to the nearest hertz, and exact halves go up.
            const unsigned __int128 expected = grid.start + (span * i + n / 2) / n;
            ASSERT_EQ(gridFrequency(grid, i), static_cast<std::uint32_t>(expected))
                << "point " << i;
        }
        EXPECT_EQ(gridFrequency(grid, 0), grid.start);
        EXPECT_EQ(gridFrequency(grid, grid.points - 1), grid.stop);
    }
    // A span that the points do not divide: 10 Hz in 4 steps.
    const InstrumentGrid small{100, 110, 5};
    const std::uint32_t expected[] = {100, 103, 105, 108, 110};  // 2.5 Hz steps, halves up
    // With a span of 10 and n = 4, point 1 is 100 + (10 + 2) / 4 = 103 and point 3 is 100 + (30 +
    // 2) / 4 = 108, so both 2.5 and 7.5 go up.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gridFrequency(small, i), expected[i]) << i;
}

TEST(InstrumentShell, HertzAreReadExactlyOrNotAtAll) {
    const struct {
        const char* text;
        // Accepted values are whole hertz with an optional k, M or G. Refused are zero, anything
        // above 4294967295, fractions of a hertz, exponents, signs, a lowercase m, blanks, units,
        // and a point with no digit on either side.
        std::uint32_t hertz;  // 0: refused
    } cases[] = {
        {"500k", 500000},
        {"1M", 1000000},
        {"2.5M", 2500000},
        {"1.2G", 1200000000},
        {"1000000", 1000000},
        {"0.5k", 500},
        {"4294967295", 4294967295u},
        {"4.294967295G", 4294967295u},
        {"12.000M", 12000000},
        {"1.000000001G", 1000000001},
        {"4294967296", 0},
        {"4.3G", 0},
        {"1.5", 0},
        {"2.5000001k", 0},
        {"0", 0},
        {"0k", 0},
        {"", 0},
        {"k", 0},
        {"1e6", 0},
        {"-1", 0},
        {"1.", 0},
        {".5M", 0},
        {"1m", 0},
        {"1 M", 0},
        {"1MHz", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only accepted cases compare the output; a refused parse is checked only by its return
        // value.
        std::uint32_t hertz = 7;
        EXPECT_EQ(parseHertz(c.text, hertz), c.hertz != 0);
        if (c.hertz != 0) {
            EXPECT_EQ(hertz, c.hertz);
        }
    }
    std::mt19937 random(7);
    for (int trial = 0; trial < 5000; ++trial) {
        // Every third value is a multiple of 125000 up to 125000000, which hertzText may shorten
        // with a suffix; the others are odd values.
        const std::uint32_t value =
            trial % 3 == 0 ? static_cast<std::uint32_t>(random() % 1000 + 1) * 1000000u / 8
                           : static_cast<std::uint32_t>(random() | 1);
        // Whatever hertzText writes must parse back to the same value.
        const std::string text = hertzText(value);
        std::uint32_t back = 0;
        ASSERT_TRUE(parseHertz(text, back)) << value << " as " << text;
        ASSERT_EQ(back, value) << text;
    }
    EXPECT_EQ(hertzText(500000), "500k");
    EXPECT_EQ(hertzText(2500000), "2.5M");
    EXPECT_EQ(hertzText(1200000000), "1.2G");
    EXPECT_EQ(hertzText(1234567), "1234567");
}

TEST(InstrumentShell, InfoSweepCalAndBandwidthRepliesAreRead) {
    const std::vector<std::string_view> h4 = {
        "NanoVNA-H 4", "2019-2024 Copyright @DiSlord (based on @edy555 source)",
        "Version: 1.2.40 [p:401, IF:12k, ADC:384k, Lcd:480x320]", "Platform: STM32F303xC"};
    // The board comes from the first line, the firmware from the Version line, and the point limit
    // from the "p:" field.
    InstrumentIdentity identity = readInfoLines(h4);
    EXPECT_EQ(identity.board, "NanoVNA-H 4");
    EXPECT_EQ(identity.firmware, "1.2.40");
    EXPECT_EQ(identity.maxPoints, 401);
    EXPECT_EQ(identity.kind, InstrumentKind::Vna);

    // A board line with its label: the panel's row names the model alone.
    EXPECT_EQ(readInfoLines({"Board: NanoVNA-H 4", "Version: 1.2.40"}).board, "NanoVNA-H 4");

    // Without a "p:" field the point limit falls back to defaultInstrumentPoints.
    identity = readInfoLines({"NanoVNA", "Version: 0.8.0"});
    EXPECT_EQ(identity.maxPoints, defaultInstrumentPoints);
    EXPECT_EQ(identity.firmware, "0.8.0");
    EXPECT_EQ(readInfoLines({"tinySA", "Version: tinySA_v1.3"}).kind,
              InstrumentKind::SpectrumAnalyser);
    EXPECT_EQ(readInfoLines({"Marlin 2.1", "FIRMWARE_NAME"}).kind, InstrumentKind::Unknown);

    InstrumentGrid grid;
    ASSERT_TRUE(readSweepLine("50000 900000000 101", grid));
    EXPECT_EQ(grid, (InstrumentGrid{50000, 900000000, 101}));
    // The original firmware prints its frequencies signed.
    ASSERT_TRUE(readSweepLine("50000 -1294967296 401", grid));
    EXPECT_EQ(grid, (InstrumentGrid{50000, 3000000000u, 401}));
    // Refused: too few or too many fields, non-digits, a doubled blank and negative points.
    for (const char* bad : {"", "1 2", "1 2 3 4", "a b c", "1 2 x", "1  2 3", "1 2 -3"})
        EXPECT_FALSE(readSweepLine(bad, grid)) << bad;

    // Only a reply that ends in the "cal'ed" word counts as calibrated; a word merely ending in it
    // does not.
    EXPECT_TRUE(calibrationApplied("load open short thru isoln Es Er Et cal'ed "));
    EXPECT_FALSE(calibrationApplied("load open short thru isoln Es Er Et "));
    EXPECT_FALSE(calibrationApplied(""));
    EXPECT_FALSE(calibrationApplied("notcal'ed"));

    int hertz = 0;
    // The hertz are read from the parentheses, not from the index before them.
    ASSERT_TRUE(readBandwidthLine("bandwidth 1 (1000Hz)", hertz));
    EXPECT_EQ(hertz, 1000);
    EXPECT_FALSE(readBandwidthLine("bandwidth?", hertz));
    EXPECT_FALSE(readBandwidthLine("bandwidth 1 (Hz)", hertz));

    // Usage text, range errors and a command echoed with a question mark all count as the shell's
    // own errors.
    for (const char* error :
         {"usage: scan {start(Hz)} {stop(Hz)} [points] [outmask]", "frequency range is invalid",
          "sweep points exceeds range 101", "too many arguments, max 4", "scan?"})
        EXPECT_TRUE(isShellErrorText(error)) << error;
    // A data line, a bare "?" and an empty line are not shell errors.
    for (const char* other : {"1000000 0.1 0.2 ", "?", "", "what is this?"})
        EXPECT_FALSE(isShellErrorText(other)) << other;

    // 101 points at 1 kHz: 20 + 20 + 1 reads of 50 ms.
    EXPECT_NEAR(scanDeadlineSeconds(101, 1000), 2.05, 1e-9);
    // At 10 Hz a 401-point scan is given more than a minute.
    EXPECT_GT(scanDeadlineSeconds(401, 10), 60);
}

// The same form as the dialogue test's scan reply, with other values.
std::string goodReply(const InstrumentGrid& grid) {
    std::string body;
    for (int i = 0; i < grid.points; ++i)
        body += std::to_string(gridFrequency(grid, i)) + " 0.123456791 -0.034567890 \r\n";
    return body;
}

// Replaces line `line` (1-based) of a reply.
std::string withLine(std::string body, int line, const std::string& text) {
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = body.find("\r\n", at) + 2;
    const std::size_t end = body.find("\r\n", at);
    // Only the text is replaced, and the line's own CR LF stays, so the line count does not
    // change.
    return body.replace(at, end - at, text);
}

TEST(InstrumentShell, EveryLineOfAScanReplyIsChecked) {
    // The step is 2900000 Hz, so the points run 1000000, 3900000, 6800000, and so on up to
    // 30000000.
    const InstrumentGrid grid{1000000, 30000000, 11};
    const std::string good = goodReply(grid);
    std::vector<ScanPoint> points;
    ScanReplyProblem problem;
    ASSERT_TRUE(checkScanReply(good, grid, points, problem)) << problem.text;
    ASSERT_EQ(points.size(), 11u);
    EXPECT_EQ(points[10].frequency, 30000000u);
    EXPECT_EQ(points[3].real, "0.123456791");
    EXPECT_EQ(points[3].imaginary, "-0.034567890");

    const std::string f3 = std::to_string(gridFrequency(grid, 2));
    ASSERT_EQ(f3, "6800000");
    // Each case gives the 1-based line at fault and the start of the expected problem text.
    const struct {
        const char* what;
        std::string body;
        int line;
        const char* text;  // the start of the problem's text
    } cases[] = {
        {"an integer overflow", withLine(good, 3, f3 + " 2147483647.147483647 0.1 "), 3,
         "\"6800000 2147483647.147483647 0.1 \" holds no reflection"},
        {"two numbers run together", withLine(good, 3, f3 + " 0.0.1359530 -0.1 "), 3,
         "\"6800000 0.0.1359530 -0.1 \" is not a frequency and two numbers"},
        {"infinity as 0x19", withLine(good, 3, f3 + " \x19 -0.1 "), 3,
         "\"6800000 \\x19 -0.1 \" is not"},
        {"a leftover of another command",
         withLine(good, 1, "Unable to parse version: itecture: ARMv6-M"), 1,
         "\"Unable to parse version: itecture: ARMv6-M\" is not"},
        {"a frequency off the grid", withLine(good, 3, "3900001 0.1 0.1 "), 3,
         "3900001 Hz where the sweep has 6800000 Hz"},
        {"an exponent", withLine(good, 3, f3 + " 1e-3 0.1 "), 3, "\"6800000 1e-3 0.1 \" is not"},
        {"nan", withLine(good, 3, f3 + " nan 0.1 "), 3, "\"6800000 nan 0.1 \" is not"},
        {"a stray large value", withLine(good, 3, f3 + " 1.5 1.5 "), 3,
         "\"6800000 1.5 1.5 \" holds"},
        {"a bare CR in a line", withLine(good, 3, f3 + " 0.1\r0.2 "), 3,
         "\"6800000 0.1\\x0D0.2 \""},
        {"an empty line", withLine(good, 5, ""), 5, "\"\" is not"},
        {"two blanks", withLine(good, 3, f3 + "  0.1 0.2 "), 3, "\"6800000  0.1 0.2 \" is not"},
        {"a line missing", good.substr(good.find("\r\n") + 2), 1,
         "3900000 Hz where the sweep has 1000000 Hz"},
        {"the last line missing", good.substr(0, good.rfind("\r\n", good.size() - 3) + 2), 11,
         "missing (the reply ends after 10 of 11 points)"},
        {"one line too many", good + "30000000 0.1 0.1 \r\n", 12,
         "\"30000000 0.1 0.1 \" comes after the 11 points asked for"},
        {"no reply at all", "", 1, "missing (the reply ends after 0 of 11 points)"},
        {"no line end on the last line", good.substr(0, good.size() - 2), 11,
         "\"30000000 0.123456791 -0.034567890 \" ends without a line end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(checkScanReply(c.body, grid, points, problem));
        EXPECT_EQ(problem.line, c.line);
        EXPECT_FALSE(problem.shellError);
        EXPECT_EQ(problem.text.rfind(c.text, 0), 0u) << problem.text;
    }

    // The instrument's own error in place of the data is passed on as it is.
    EXPECT_FALSE(checkScanReply("sweep points exceeds range 101\r\n", grid, points, problem));
    EXPECT_TRUE(problem.shellError);
    EXPECT_EQ(problem.text, "sweep points exceeds range 101");

    // Without the blank before CR LF the line is the same.
    const InstrumentGrid two{1000000, 2000000, 2};
    // The second point keeps its trailing blank and the first lacks it, and both parse alike.
    ASSERT_TRUE(
        checkScanReply("1000000 0.5 -0.25\r\n2000000 -0.5 0.25 \r\n", two, points, problem));
    EXPECT_EQ(points[1].real, "-0.5");
}

TEST(InstrumentShell, TheSavedFileIsTheInstrumentsOwnFormAndReadsBack) {
    const InstrumentGrid grid{1000000, 2000000, 2};
    const std::string body =
        "1000000 0.512345678 -0.023456789 \r\n2000000 -0.412345678 0.000000000 \r\n";
    std::vector<ScanPoint> points;
    ScanReplyProblem problem;
    ASSERT_TRUE(checkScanReply(body, grid, points, problem));
    InstrumentIdentity identity;
    identity.board = "NanoVNA-H 4";
    identity.firmware = "1.2.40";
    std::string text;
    // The header names the board, firmware, calibration and IF bandwidth. The option line follows,
    // then the points with columns lined up by a blank where there is no minus sign.
    writeInstrumentFileText(points, {"2026-03-01 14:02:33", &identity, true, 1000}, text);
    EXPECT_EQ(text,
              "!File created by NanoVNA\r\n"
              "!Measured 2026-03-01 14:02:33 UTC from NanoVNA-H 4, firmware 1.2.40, calibrated, IF "
              "bandwidth 1000 Hz\r\n"
              "# Hz S RI R 50\r\n"
              "1000000  0.512345678 -0.023456789\r\n"
              "2000000 -0.412345678  0.000000000\r\n");
    // With calibration off and a bandwidth of 0, the header ends at "uncalibrated" and no
    // bandwidth part is written.
    writeInstrumentFileText(points, {"2026-03-01 14:02:33", &identity, false, 0}, text);
    EXPECT_NE(text.find(", uncalibrated\r\n# Hz"), std::string::npos) << text;

    // vok reads it as any Touchstone file.
    auto load = std::make_unique<LoadSettings>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    load->measurementPath = "sweep.s1p";
    // The written text is loaded as a measurement file under a .s1p name.
    loadMeasurementText(*load, MeasurementText{text, std::nullopt}, *sweep, *fit);
    // A last index of 1 means both points were read.
    ASSERT_EQ(sweep->lastIndex, 1) << describeLoadFailure(*load);
    // 1000000 Hz is read back as 1.0, so the sweep holds frequencies in megahertz.
    EXPECT_EQ(sweep->frequency[0], 1.0);
    EXPECT_EQ(sweep->frequency[1], 2.0);
}

TEST(InstrumentShell, InstrumentTextIsShownPrintable) {
    // Control bytes and bytes from 127 up are shown as \x with two uppercase hex digits.
    EXPECT_EQ(printableText("ok \x19\x7f\xff"), "ok \\x19\\x7F\\xFF");
    // With a limit of 10, the text is cut to 10 characters and "..." is appended.
    EXPECT_EQ(printableText(std::string(60, 'a'), 10), "aaaaaaaaaa...");
}

}  // namespace
