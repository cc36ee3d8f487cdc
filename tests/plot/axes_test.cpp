/*
 * Tests the axis maths and drawing: scaleAxis picks a round step and limits for a value range,
 * roundFrequencyStep picks a frequency step, plotLayoutFor gives each screen mode's geometry, and
 * drawAxes fills an AxisState and ValueTracker while painting grid and labels into a raster.
 * AxesScene holds one 640 x 480 raster, a frame in mode 12, a 10 ... 100 MHz frequency axis and
 * two value columns. Each drawing test sets values, calls draw, then reads AxisState fields or
 * pixels found by mapping a value through the same scales drawAxes uses. The tracker keeps its
 * extremes from one draw to the next within a scene.
 */
#include "plot/axes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "input/sweep.h"
#include "raster_checks.h"

using namespace vok;

namespace {

// Inputs lo, hi and the division limit, then the expected step, rounded low and high, and span
// (high minus low).
struct ScaleCase {
    float lo, hi;
    int limit;
    int step, low, high, span;
};

// Worked example: -3 ... 7 with limit 9 gives 10 divisions in steps of 1, not fewer than 9, so
// step 2 rounds out to -4 ... 8, span 12 and 6 divisions. For 3 ... 250, step 20 needs 0 ... 260,
// which is 13 divisions against a limit of 12.
const ScaleCase scaleCases[] = {
    {0.7f, 3.2f, 9, 1, 0, 4, 4},
    {3, 250, 12, 50, 0, 250, 250},  // steps 1, 2, 5, 10, 20 too fine
    {12.3f, 12.3f, 9, 1, 12, 13, 1},
    {15, 95, 12, 10, 10, 100, 90},
    {-3, 7, 9, 2, -4, 8, 12},
    {0.001f, 999.5f, 12, 100, 0, 1000, 1000},
    {-0.5f, -0.2f, 9, 1, -1, 0, 1},
    {5, 5, 9, 1, 5, 6, 1},  // one integer: one step above it, never a span of 0
};

// For example 15 ... 95 with limit 12: step 5 gives 16 divisions, step 10 gives 10 ... 100, which
// is 9.
TEST(ScaleAxis, FindsRoundLimitsWithFewerDivisionsThanTheLimit) {
    for (const auto& c : scaleCases) {
        SCOPED_TRACE(testing::Message() << c.lo << " ... " << c.hi << " limit " << c.limit);
        const AxisScale axis = scaleAxis(c.lo, c.hi, c.limit);
        EXPECT_EQ(axis.step, c.step);
        EXPECT_EQ(axis.low, c.low);
        EXPECT_EQ(axis.high, c.high);
        EXPECT_EQ(axis.span, c.span);
    }
}

// Only bounds are checked here, because NaN, infinities and values near the float maximum have no
// single right answer: a positive step and span, a whole number of steps, and fewer than 9 of
// them.
TEST(ScaleAxis, NonFiniteAndHugeLimitsGiveABoundedAxis) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float limits[][2] = {
        {nan, nan}, {-inf, inf}, {nan, 3}, {-3.4e38f, 3.4e38f}, {1e30f, 1e30f}};
    for (const auto& l : limits) {
        SCOPED_TRACE(testing::Message() << l[0] << " ... " << l[1]);
        const AxisScale axis = scaleAxis(l[0], l[1], 9);
        EXPECT_GT(axis.step, 0);
        EXPECT_GT(axis.span, 0);
        EXPECT_LT(axis.span, 9 * axis.step);
        EXPECT_EQ(axis.span % axis.step, 0);
    }
}

// The table fixes where the step changes: 1 at 10 MHz, 2 from 10.5 up to 20, 5 at 35 and 50, 10 at
// 99, 20 at 150 and 200, 50 at 499 and 100 at 1000. A NaN frequency falls through to 100.
TEST(RoundFrequencyStep, StepsGrowWithTheFrequency) {
    const struct {
        double frequencyMhz;
        int step;
    } cases[] = {{0.3, 1}, {10, 1},   {10.5, 2}, {20, 2},   {35, 5},     {50, 5},
                 {99, 10}, {150, 20}, {200, 20}, {499, 50}, {1000, 100}, {std::nan(""), 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequencyMhz);
        EXPECT_EQ(roundFrequencyStep(c.frequencyMhz), c.step);
    }
}

// Modes 20 and 13 share one layout. Each charWidth is 5120 divided by the width, so 640 gives 8.
TEST(PlotLayout, EachScreenModeHasItsWindowAndPlotArea) {
    const struct {
        int mode, width, height, plotLeft, plotBottom, freqLabelY, rise, secondNameY, menuColumn;
        float charWidth;
    } cases[] = {{16, 512, 384, 26, 22, 15, 8, 444, 39, 10},
                 {12, 640, 480, 21, 20, 15, 7, 448, 54, 8},
                 {19, 800, 600, 17, 17, 12, 5, 450, 74, 6.4f},
                 {20, 1024, 768, 15, 15, 10, 4, 453, 102, 5.12f},
                 {13, 1024, 768, 15, 15, 10, 4, 453, 102, 5.12f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const PlotLayout layout = plotLayoutFor(c.mode);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.plotLeft, c.plotLeft);
        EXPECT_EQ(layout.plotBottom, c.plotBottom);
        EXPECT_EQ(layout.freqLabelY, c.freqLabelY);
        EXPECT_EQ(layout.valueLabelRise, c.rise);
        EXPECT_EQ(layout.secondNameY, c.secondNameY);
        EXPECT_EQ(layout.menuColumn, c.menuColumn);
        EXPECT_FLOAT_EQ(layout.charWidth, c.charWidth);
        // A whole window of text columns, and the snapshot of the window with
        // its 4-byte header.
        EXPECT_EQ(layout.textColumns * 8, c.width);
        // One byte a pixel plus the header: 640 x 480 gives 307204.
        EXPECT_EQ(layout.snapshotSize, 4 + c.width * c.height);
        // Windows up to 640 wide use one set of name and comment positions, wider ones the other.
        EXPECT_EQ(layout.nameRight, c.width <= 640 ? 625 : 627);
        EXPECT_EQ(layout.commentRow, c.width <= 640 ? 2 : 3);
        EXPECT_EQ(layout.commentColumn, c.width <= 640 ? 4 : 6);
    }
}

// A 640 x 480 window, where logical and pixel coordinates coincide (y flipped).
struct AxesScene {
    std::unique_ptr<Raster> raster = makeRaster(640, 480);
    PlotFrame frame;
    AxisState axes;
    ValueTracker tracker;
    // Sized to sweepCapacity so setValues can write by index; only the first few entries are used.
    std::vector<float> left = std::vector<float>(sweepCapacity);
    std::vector<float> right = std::vector<float>(sweepCapacity);

    AxesScene() {
        // Mode 12 is the 640 x 480 layout. Palette 5 and 15 get distinct colours so the fine grid
        // (5) and the zero line (15) can be told apart from ordinary lines.
        frame.layout = plotLayoutFor(12);
        setPaletteEntry(*raster, 5, 0x0C0C0C);
        setPaletteEntry(*raster, 15, 0x202020);
        // scaleAxis(10, 100, 12) gives step 10 over 10 ... 100, span 90.
        setFrequencies(10, 100);
    }
    void setFrequencies(float lo, float hi) {
        const AxisScale f = scaleAxis(lo, hi, 12);
        axes.freqStep = f.step, axes.freqLow = f.low, axes.freqHigh = f.high,
        axes.freqSpan = f.span;
        // Pixels per MHz between plotLeft and x = 631; in mode 12 that is (631 - 21) / 90, about
        // 6.78.
        axes.xScale = static_cast<float>(631 - frame.layout.plotLeft) / static_cast<float>(f.span);
    }
    // Both columns over points 0 ... values.size() - 1.
    void setValues(std::initializer_list<float> leftValues,
                   std::initializer_list<float> rightValues) {
        // The span covers only the left list, so both lists must have the same length.
        int i = 0;
        for (float v : leftValues) left[i++] = v;
        frame.spanStart = 0;
        frame.spanEnd = i - 1;
        i = 0;
        for (float v : rightValues) right[i++] = v;
    }
    void draw() { drawAxes(frame, left.data(), right.data(), tracker, axes, *raster); }
    int rowOfValue(double value) const {
        // Logical y is measured up from plotBottom; pixelY turns it into a raster row.
        return pixelY(*raster, (value - axes.valueLow) * axes.yScale + frame.layout.plotBottom);
    }
    // A pixel of the horizontal line at the value, away from the vertical lines.
    int lineColourAt(double value) const {
        // 0.37 of a step lies off the main lines and off fine lines at fifths or halves of a step,
        // so only the horizontal line under test is read.
        const int px = pixelX(*raster, frame.layout.plotLeft + 0.37 * axes.freqStep * axes.xScale);
        return pixelAt(*raster, px, rowOfValue(value));
    }
    bool valueLabel(double value, const char* text) const {
        // The label ends 2 units left of the plot and is clamped at x = 2. In mode 12, "1" starts
        // at 21 - 2 - 8 = 11, while "12.2" would start at -13 and so starts at 2.
        const double x =
            std::max(2.0, std::nearbyint(frame.layout.plotLeft - 2 -
                                         static_cast<double>(std::strlen(text)) *
                                             static_cast<double>(frame.layout.charWidth)));
        // The text sits valueLabelRise above its line, which is 7 in mode 12.
        const double y = (value - axes.valueLow) * axes.yScale + frame.layout.plotBottom +
                         frame.layout.valueLabelRise;
        return textAtLogical(*raster, x, y, text, 7);
    }
};

TEST(DrawAxes, EqualExtremesWidenByOneEachWay) {
    AxesScene s;
    s.setValues({5, 5, 5}, {5, 5, 5});
    s.draw();
    EXPECT_EQ(s.axes.rangeLow, 4);
    EXPECT_EQ(s.axes.rangeHigh, 6);
    EXPECT_EQ(s.axes.valueLow, 4);
    EXPECT_EQ(s.axes.valueHigh, 6);
    // Plot top 471 minus plotBottom 20, over the widened span of 2.
    EXPECT_FLOAT_EQ(s.axes.yScale, (471 - 20) / 2.0f);
}

// valueScale 10 turns the left column's 0.05 ... 0.15 into 0.5 ... 1.5 and the right's 1 ... 2
// into 10 ... 20. Selection 3 takes both columns, 2 only the left and 1 only the right.
TEST(DrawAxes, RangeComesFromTheChosenCurvesScaledToAxisUnits) {
    const struct {
        int curveSelection;
        float rangeLow, rangeHigh;
    } cases[] = {{3, 0.5f, 20}, {2, 0.5f, 1.5f}, {1, 10, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curveSelection);
        AxesScene s;
        s.frame.valueScale = 10;
        s.frame.curveSelection = c.curveSelection;
        s.setValues({0.05f, 0.15f, std::nanf("")}, {1, 2, 1.5f});
        s.draw();
        EXPECT_FLOAT_EQ(s.axes.rangeLow, c.rangeLow);
        EXPECT_FLOAT_EQ(s.axes.rangeHigh, c.rangeHigh);
        EXPECT_EQ(s.tracker.leftMax, 0.15f);  // the NaN point leaves the extremes alone
    }
}

// The second, narrower draw does not shrink the range of 1 ... 7 kept by the tracker.
TEST(DrawAxes, TrackedRangeOnlyWidensUntilReset) {
    AxesScene s;
    s.setValues({1, 7}, {2, 3});
    s.draw();
    s.setValues({3, 4}, {3, 4});
    s.draw();
    EXPECT_EQ(s.axes.rangeLow, 1);
    EXPECT_EQ(s.axes.rangeHigh, 7);
}

TEST(DrawAxes, NoValueSeenGivesAnAxisAroundZero) {
    AxesScene s;
    s.frame.spanStart = 5;
    // spanStart above spanEnd leaves no point to read.
    s.frame.spanEnd = 4;  // nothing visible
    s.draw();
    EXPECT_EQ(s.axes.valueLow, -1);
    EXPECT_EQ(s.axes.valueHigh, 1);
    // A finite yScale shows the zero-width range was replaced before any division.
    EXPECT_TRUE(std::isfinite(s.axes.yScale));
}

// When overlaid, the saved -30 ... 45 rounds out to -30 ... 50. The tracker keeps its starting
// value and every pixel stays colour 0.
TEST(DrawAxes, SavedPictureSuppliesTheRangeAndDrawsNothing) {
    AxesScene s;
    s.setValues({1, 2}, {1, 2});
    s.frame.overlayState = OverlayState::overlaid;
    s.frame.savedValueLow = -30;
    s.frame.savedValueHigh = 45;
    s.draw();
    EXPECT_EQ(s.axes.valueLow, -30);
    EXPECT_EQ(s.axes.valueHigh, 50);
    EXPECT_EQ(s.tracker.leftMax, -3.4e38f);
    EXPECT_EQ(countColour(*s.raster, 0), 640 * 480);
}

// The zero line takes colour 15 only when zero lies above the bottom of the axis. On 0 ... 7 the
// zero line is the bottom line and keeps colour 8.
TEST(DrawGrid, ZeroLineIsBrightOnlyInsideTheRange) {
    struct Line {
        double value;
        int colour;
    };
    const struct {
        const char* name;
        float low, high;
        float valueLow;
        std::vector<Line> lines;
    } cases[] = {
        {"axis -4 ... 8 in steps of 2", -3, 7, -4, {{0, 15}, {2, 8}, {-4, 8}}},
        {"zero at the bottom of the axis", 0, 7, 0, {{0, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxesScene s;
        s.setValues({c.low, c.high}, {0, 1});
        s.draw();
        EXPECT_EQ(s.axes.valueLow, c.valueLow);
        for (const Line& line : c.lines) {
            SCOPED_TRACE(line.value);
            EXPECT_EQ(s.lineColourAt(line.value), line.colour);
        }
    }
}

// Span 1 gets lines and labels every fifth; span 2 gets fifths with whole-number labels; spans 4
// and 5 get halves. This follows from the cases below.
TEST(DrawGrid, NarrowSpansAreDividedFinerThanTheirStep) {
    // A grid line's colour at a value (8 a line, 0 none) and whether a value
    // label is drawn there.
    struct Line {
        double value;
        int colour;
    };
    struct Label {
        double value;
        const char* text;
        bool drawn;
    };
    const struct {
        const char* name;
        std::array<float, 2> left, right;  // lowest and highest value of each column
        int span;
        std::vector<Line> lines;
        std::vector<Label> labels;
    } cases[] = {
        {"12 ... 13: lines and labels every 0.2",
         {12.3f, 12.4f},
         {12.3f, 12.4f},
         1,
         {{12 + 0.2 * 0, 8},
          {12 + 0.2 * 1, 8},
          {12 + 0.2 * 2, 8},
          {12 + 0.2 * 3, 8},
          {12 + 0.2 * 4, 8},
          {12 + 0.2 * 5, 8},
          {12.1, 0}},
         {{12 + 0.2 * 0, "12", true},
          {12 + 0.2 * 1, "12.2", true},
          {12 + 0.2 * 2, "12.4", true},
          {12 + 0.2 * 3, "12.6", true},
          {12 + 0.2 * 4, "12.8", true},
          {12 + 0.2 * 5, "13", true}}},
        {"0 ... 4: lines every 0.5, labels every 1",
         {0.7f, 3.2f},
         {1, 2},
         4,
         {{0.5, 8}, {0.25, 0}},
         {{1, "1", true}, {0.5, "0.5", false}}},
        // Where the divisions change: spans 2 (fifths, labels still whole) and 5 (halves).
        {"0 ... 2: lines every 0.2, labels every 1",
         {0.3f, 1.8f},
         {1, 1},
         2,
         {{0.2, 8}},
         {{1, "1", true}, {0.2, "0.2", false}}},
        {"0 ... 5: lines every 0.5", {0.3f, 4.8f}, {1, 1}, 5, {{0.5, 8}, {0.2, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxesScene s;
        s.setValues({c.left[0], c.left[1]}, {c.right[0], c.right[1]});
        s.draw();
        ASSERT_EQ(s.axes.valueSpan, c.span);
        for (const Line& line : c.lines) {
            SCOPED_TRACE(line.value);
            EXPECT_EQ(s.lineColourAt(line.value), line.colour);
        }
        for (const Label& label : c.labels) {
            SCOPED_TRACE(label.text);
            EXPECT_EQ(s.valueLabel(label.value, label.text), label.drawn);
        }
    }
}

TEST(DrawGrid, FineGridDividesEachDivisionByTheGridMode) {
    AxesScene s;
    s.frame.gridMode = 5;
    s.setValues({0, 75}, {10, 20});  // steps of 10
    s.draw();
    ASSERT_EQ(s.axes.valueStep, 10);
    // gridMode 5 splits each step of 10 into fifths: fine lines at 2 and 4 in colour 5, none at 3,
    // and main lines at multiples of 10 in colour 8.
    EXPECT_EQ(s.lineColourAt(2), 5);
    EXPECT_EQ(s.lineColourAt(4), 5);
    EXPECT_EQ(s.lineColourAt(10), 8);
    EXPECT_EQ(s.lineColourAt(3), 0);
    // Vertical fine lines: frequency steps of 10 MHz give lines every 2 MHz.
    const int row = s.rowOfValue(3);
    const auto columnOf = [&](double f) {
        return pixelX(*s.raster, (f - s.axes.freqLow) * s.axes.xScale + s.frame.layout.plotLeft);
    };
    EXPECT_EQ(pixelAt(*s.raster, columnOf(12), row), 5);
    EXPECT_EQ(pixelAt(*s.raster, columnOf(20), row), 8);
}

TEST(DrawGrid, ValueLabelsPrintScaledValuesAndStartAtTheLeftEdgeWhenLong) {
    AxesScene s;
    // 0.012 ... 0.05 times 1000 gives 12 ... 50, so the axis is 10 ... 50 in steps of 5, and the
    // labels print each value divided back by 1000.
    s.frame.valueScale = 1000;  // S-parameters: 0.01 ... 0.05 on an axis of 10 ... 50
    s.setValues({0.012f, 0.05f}, {0.02f, 0.03f});
    s.draw();
    ASSERT_EQ(s.axes.valueStep, 5);
    EXPECT_TRUE(s.valueLabel(10, "0.01"));
    EXPECT_TRUE(s.valueLabel(15, "0.015"));
    // Unlike the other labels, "0.05" is read one row at a time: it starts at the clamped x = 2,
    // and its top row sits 7 rows above the line at 50.
    EXPECT_TRUE(textAt(*s.raster, 2, s.rowOfValue(50) - 7, "0.05", 7));
}

TEST(DrawGrid, FrequencyLabelsAreCentredAndALongLastOneEndsAtTheRightEdge) {
    // freqLabelY is 15 in mode 12, counted up from the bottom row 479.
    const int freqLabelTop = 479 - 15;
    // A label centred under its frequency's line (8 pixels a character), or
    // one that ends at the window's right edge.
    struct Label {
        double frequencyMhz;
        const char* text;
        bool atRightEdge;
    };
    const struct {
        const char* name;
        float low, high;
        std::vector<Label> labels;
    } cases[] = {
        {"0 ... 1000 in steps of 100",
         3,
         999.5f,
         {{1000, "1000", true}, {500, "500", false}, {0, "0", false}}},
        {"0 ... 50: the last label is centred too", 3, 48, {{50, "50", false}}},
        {"one MHz: labels every 0.2 MHz", 12.1f, 12.9f, {{12.2, "12.2", false}, {13, "13", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxesScene s;
        s.setFrequencies(c.low, c.high);
        s.setValues({1, 2}, {1, 2});
        s.draw();
        for (const Label& label : c.labels) {
            SCOPED_TRACE(label.text);
            const int width = 8 * static_cast<int>(std::strlen(label.text));
            const double line =
                (label.frequencyMhz - s.axes.freqLow) * s.axes.xScale + s.frame.layout.plotLeft;
            // A label ending at the right edge starts at 639 minus its width. Any other label is
            // centred on its line, starting at line + 1 - width / 2.
            const int x = label.atRightEdge ? 639 - width
                                            : static_cast<int>(std::lround(line + 1 - width / 2));
            EXPECT_TRUE(textAt(*s.raster, x, freqLabelTop, label.text, 7));
        }
    }
}

}  // namespace
