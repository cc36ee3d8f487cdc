#include "plot/curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "raster_checks.h"

using namespace vok;

namespace {

TEST(CurveColours, HalfAndDarkerWorkOnEachComponent) {
    const struct {
        std::uint32_t colour, half, darker;
    } cases[] = {{0x3F3F3F, 0x1F1F1F, 0x292929},  // 63 -> 31 and 41
                 {0x3A, 0x1D, 0x25},              // 58 -> 29 and 58 - 14 - 7
                 {0x3F3300, 0x1F1900, 0x292100},
                 {0x010101, 0x000000, 0x010101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(halfColour(c.colour), c.half);
        EXPECT_EQ(darkerColour(c.colour), c.darker);
    }
}

// Points 0 ... n-1 from 10 to 100 MHz on a 640 x 480 window; the axes are
// fixed by hand so that the expected positions are easy to follow.
struct CurveScene {
    std::unique_ptr<Raster> raster = makeRaster(640, 480);
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::vector<float> column = std::vector<float>(sweepCapacity);
    PlotFrame frame;
    AxisState axes;

    explicit CurveScene(std::initializer_list<float> values) {
        frame.layout = plotLayoutFor(12);
        int n = 0;
        for (float v : values) column[n++] = v;
        for (int i = 0; i < n; ++i) {
            sweep->frequency[i] = 10 + 90.0 * i / std::max(n - 1, 1);
            sweep->permittivity[i] = 20;  // a soil that fits, whatever the column shows
        }
        sweep->lastIndex = n - 1;
        frame.spanStart = 0;
        frame.spanEnd = n - 1;
        axes.freqLow = 10, axes.freqHigh = 100, axes.freqSpan = 90, axes.freqStep = 10;
        axes.xScale = (631.0f - 21) / 90;
        axes.valueLow = 0, axes.valueHigh = 100, axes.valueSpan = 100, axes.valueStep = 10;
        axes.yScale = (471.0f - 20) / 100;
    }
    void draw(int labelIndex, std::uint32_t colour = 0x3F3300, bool markUnfitted = false) {
        drawCurve(frame, axes, *sweep, column.data(), colour, labelIndex, "Permittivity", *raster,
                  markUnfitted);
    }
    double x(int i) const { return (sweep->frequency[i] - 10) * axes.xScale + 21; }
    double y(double value) const { return value * axes.yScale + 20; }
    // Colour of the line half-way between points i and j (the nearest drawn
    // pixel in that column: a line's pixels may stand a row off the exact one).
    int colourBetween(int i, int j) const {
        const double v = (column[i] + column[j]) / 2.0;
        const int px = pixelX(*raster, (x(i) + x(j)) / 2), py = pixelY(*raster, y(v));
        for (const int dy : {0, -1, 1, -2, 2})
            if (const int c = pixelAt(*raster, px, py + dy); c != 0) return c;
        return 0;
    }
};

TEST(DrawCurve, EachSideDrawsInItsOwnPalettePair) {
    const struct { int labelIndex, base; } sides[] = {{0, 12}, {3, 12}, {-3, 10}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.labelIndex);
        CurveScene s({20, 40, 30, 50, 60});
        s.draw(side.labelIndex, 0x3A);
        EXPECT_EQ(s.raster->palette[side.base], 0x3Au);
        EXPECT_EQ(s.raster->palette[side.base - 1], 0x1Du);
        EXPECT_EQ(s.colourBetween(0, 1), side.base);
        EXPECT_EQ(s.colourBetween(3, 4), side.base);
        EXPECT_EQ(pixelAt(*s.raster, pixelX(*s.raster, s.x(0)), pixelY(*s.raster, s.y(20))),
                  side.base);
    }
}

TEST(DrawCurve, MarkedPointsEndDimmedSegmentsOnlyWhenMarkingIsOn) {
    for (const std::uint8_t mark : {std::uint8_t{0}, std::uint8_t{255}}) {
        SCOPED_TRACE(int{mark});
        CurveScene s({20, 40, 30, 50, 60});
        s.sweep->beyondQuarterWave[2] = -1;
        s.sweep->beyondQuarterWave[3] = -1;
        s.frame.markQuarterWave = mark;
        s.draw(0);
        const int dimmed = mark != 0 ? 11 : 12;
        EXPECT_EQ(s.colourBetween(0, 1), 12);
        EXPECT_EQ(s.colourBetween(1, 2), dimmed);  // the segment takes its end point's colour
        EXPECT_EQ(s.colourBetween(2, 3), dimmed);
        EXPECT_EQ(s.colourBetween(3, 4), 12);
    }
}

// Flat curves on row y(50): pixels of the curve's colours in that row.
int flatCurvePixels(CurveScene& s, int colour) {
    return countColourInRow(*s.raster, pixelY(*s.raster, s.y(50)), colour);
}

// The segments to and from a point where no soil fits are dotted, with the
// quarter-wave dimming as before; points that fit draw exactly as without
// marking, and a dense sweep stays dotted.
TEST(DrawCurve, SegmentsAtPointsWhereNoSoilFitsAreDotted) {
    CurveScene solid({50, 50, 50, 50, 50});
    solid.draw(0);
    CurveScene fitting({50, 50, 50, 50, 50});
    fitting.sweep->fitResidual[3] = 1e-3f;  // at the limit: a fit
    fitting.draw(0, 0x3F3300, true);
    EXPECT_EQ(pictureHash(*fitting.raster), pictureHash(*solid.raster));

    CurveScene s({50, 50, 50, 50, 50});
    s.sweep->fitResidual[2] = 0.5f;
    s.sweep->beyondQuarterWave[2] = -1;
    s.frame.markQuarterWave = 255;
    s.draw(0, 0x3F3300, true);
    // Segments 0-1 and 3-4 solid; 1-2 (dimmed, to a dimmed end) and 2-3 dotted.
    const int py = pixelY(*s.raster, s.y(50));
    const auto pixelsBetween = [&](int i, int j, int colour) {
        int n = 0;
        for (int px = pixelX(*s.raster, s.x(i)) + 1; px < pixelX(*s.raster, s.x(j)); ++px)
            n += pixelAt(*s.raster, px, py) == colour ? 1 : 0;
        return n;
    };
    const auto widthBetween = [&](int i, int j) {
        return pixelX(*s.raster, s.x(j)) - pixelX(*s.raster, s.x(i)) - 1;
    };
    // A fitted permittivity below 1, that of no soil, is dotted the same way.
    CurveScene belowOne({50, 50, 50, 50, 50});
    belowOne.sweep->permittivity[2] = 0.99f;
    belowOne.sweep->beyondQuarterWave[2] = -1;
    belowOne.frame.markQuarterWave = 255;
    belowOne.draw(0, 0x3F3300, true);
    EXPECT_EQ(pictureHash(*belowOne.raster), pictureHash(*s.raster));

    EXPECT_EQ(pixelsBetween(0, 1, 12), widthBetween(0, 1));
    EXPECT_EQ(pixelsBetween(3, 4, 12), widthBetween(3, 4));
    const int segmentPixels = widthBetween(1, 2);
    for (const auto& [i, colour] : {std::pair{1, 11}, std::pair{2, 12}}) {
        SCOPED_TRACE(i);
        const int dots = pixelsBetween(i, i + 1, colour);
        EXPECT_GT(dots, segmentPixels / 5);
        EXPECT_LT(dots, segmentPixels / 2);
    }

    // 2000 points across the axis, none fitting: dots, not a line.
    CurveScene dense({});
    for (int i = 0; i < 2000; ++i) {
        dense.column[i] = 50;
        dense.sweep->frequency[i] = 10 + 90.0 * i / 1999;
        dense.sweep->fitResidual[i] = 9999.9f;
    }
    dense.sweep->lastIndex = dense.frame.spanEnd = 1999;
    dense.draw(0, 0x3F3300, true);
    const int width = pixelX(*dense.raster, dense.x(1999)) - pixelX(*dense.raster, dense.x(0));
    EXPECT_GT(flatCurvePixels(dense, 12), width / 5);
    EXPECT_LT(flatCurvePixels(dense, 12), width / 2);
}

TEST(DrawCurve, UnderASavedPictureTheSavedCurveDarkensAndTheNewOneHasNoName) {
    CurveScene s({20, 40, 30, 50, 60});
    s.frame.overlayState = OverlayState::overlaid;
    s.draw(2, 0x3F3F3F);
    EXPECT_EQ(s.raster->palette[12], 0x292929u);
    EXPECT_EQ(s.raster->palette[11], 0x141414u);
    EXPECT_EQ(s.raster->palette[4], 0x3F3F3Fu);
    EXPECT_EQ(s.raster->palette[3], 0x1F1F1Fu);
    EXPECT_EQ(s.colourBetween(0, 1), 4);
    EXPECT_EQ(countColour(*s.raster, 7), 0);

    CurveScene right({20, 40});
    right.frame.overlayState = OverlayState::recalled;
    right.draw(-1, 0x263F);
    EXPECT_EQ(right.raster->palette[10], darkerColour(0x263F));
    EXPECT_EQ(right.colourBetween(0, 1), 2);
}

TEST(DrawCurve, OneVisiblePointIsAPixelWithItsName) {
    CurveScene s({50});
    s.draw(0);
    EXPECT_EQ(countColour(*s.raster, 12), 1);
    EXPECT_EQ(pixelAt(*s.raster, pixelX(*s.raster, 21), pixelY(*s.raster, s.y(50))), 12);
    EXPECT_TRUE(textAtLogical(*s.raster, 21, s.y(50) - 8, "Permittivity", 7));
}

TEST(DrawCurve, NameGoesBelowARisingCurveAndAboveAFallingOne) {
    std::vector<float> rising(30), falling(30), dipThenUp(30), tenthUp(30), nearBottom(30),
        nearTop(30);
    for (int i = 0; i < 30; ++i) {
        rising[i] = static_cast<float>(40 + i);
        falling[i] = static_cast<float>(70 - i);
        dipThenUp[i] = i < 25 ? 60.0f - static_cast<float>(i)
                              : 80.0f;  // only the last point is above point 20
        tenthUp[i] = i == 15
                         ? 60.0f
                         : 50.0f - static_cast<float>(i);  // falls, but point 5 + 10 stands higher
        // Just over the edges: the label would start at y 32.75 or 473.1.
        nearBottom[i] = 4.1f + 0.1f * static_cast<float>(i);
        nearTop[i] = 96.3f - 0.1f * static_cast<float>(i);
    }
    const double cw = 8;  // charWidth at 640 x 480
    const struct {
        const char* name;
        const std::vector<float>* values;
        int labelIndex;
        double offset;
    } cases[] = {{"rising", &rising, 5, -cw},
                 {"falling", &falling, 5, 2.625 * cw},
                 {"within ten points of the end", &dipThenUp, 20, -cw},
                 {"compared with the tenth point on", &tenthUp, 5, -cw},
                 {"would fall below 35", &nearBottom, 5, (-1 + 3.625) * cw},
                 {"would rise above 470", &nearTop, -5, (2.625 - 3.625) * cw}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CurveScene s({});
        std::copy(c.values->begin(), c.values->end(), s.column.begin());
        for (int i = 0; i < 30; ++i) s.sweep->frequency[i] = 10 + 3.0 * i;
        s.frame.spanEnd = 29;
        s.draw(c.labelIndex);
        const int i = std::abs(c.labelIndex);
        EXPECT_TRUE(
            textAtLogical(*s.raster, s.x(i), s.y(s.column[i]) + c.offset, "Permittivity", 7));
    }
}

// Infinite and huge values, a NaN frequency, label indices far outside the
// sweep and a span beyond its capacity: the curves and their names are clipped
// to the window. Both pages are filled with a marker first, to the end of
// their storage: afterwards the window's pixels hold only the marker or the
// colours of the curves (both palette pairs) and the name, and nothing beyond
// the window's pixels, on the other page or in the rest of the palette changed.
TEST(DrawCurve, WildValuesAndLabelIndicesDrawSafely) {
    const float inf = std::numeric_limits<float>::infinity();
    CurveScene s({20, std::nanf(""), inf, -inf, 3e38f, -3e38f, 50});
    s.sweep->frequency[3] = std::nan("");
    constexpr std::uint8_t marker = 200;
    Raster& raster = *s.raster;
    for (std::uint8_t* page : raster.pages) std::memset(page, marker, sizeof raster.pages[0]);
    std::uint32_t palette[256];
    std::memcpy(palette, raster.palette, sizeof palette);

    for (int labelIndex : {std::numeric_limits<int>::min(), 100000, -100000, 6}) {
        SCOPED_TRACE(labelIndex);
        s.draw(labelIndex);
    }
    s.frame.spanEnd = 100000;  // beyond the sweep's capacity
    s.draw(0);

    const std::uint8_t* page = raster.pages[raster.drawPage];
    const int windowPixels = raster.width * raster.height;
    int drawn = 0;
    for (int i = 0; i < windowPixels; ++i) {
        if (page[i] == marker) continue;
        ++drawn;
        const bool curveOrName =
            page[i] == 7 || page[i] == 9 || page[i] == 10 || page[i] == 11 || page[i] == 12;
        ASSERT_TRUE(curveOrName) << "colour " << int{page[i]} << " at pixel " << i;
    }
    EXPECT_GT(drawn, 0);
    for (int i = windowPixels; i < maxRasterWidth * maxRasterHeight; ++i)
        ASSERT_EQ(page[i], marker) << "beyond the window at " << i;
    const std::uint8_t* otherPage = raster.pages[1 - raster.drawPage];
    for (int i = 0; i < maxRasterWidth * maxRasterHeight; ++i)
        ASSERT_EQ(otherPage[i], marker) << "on the other page at " << i;
    for (int entry = 0; entry < 256; ++entry) {
        if (entry >= 9 && entry <= 12) continue;  // the curves' two palette pairs
        EXPECT_EQ(raster.palette[entry], palette[entry]) << "palette entry " << entry;
    }
}

// A whole redraw as the plot window makes it: clear, axes, both curves, name.
void drawScene(Raster& raster, int screenMode) {
    auto sweep = std::make_unique<Sweep>();
    for (int i = 0; i <= 400; ++i) {
        sweep->frequency[i] = 1 + 0.5 * i;
        sweep->permittivity[i] = static_cast<float>(30 + 20 * std::exp(-i / 80.0));
        sweep->conductivity[i] = static_cast<float>(5 + 0.08 * i + 3 * std::sin(i / 15.0));
        sweep->beyondQuarterWave[i] = i > 300 ? -1 : 0;
    }
    sweep->lastIndex = 400;
    PlotFrame frame;
    frame.layout = plotLayoutFor(screenMode);
    frame.spanEnd = 400;
    frame.gridMode = 2;
    frame.markQuarterWave = 255;
    openRaster(raster, frame.layout.width, frame.layout.height);
    setPaletteEntry(raster, 5, 0x0C0C0C);
    setPaletteEntry(raster, 15, 0x202020);
    clearPage(raster, raster.drawPage);
    AxisState axes;
    const AxisScale f = scaleAxis(1, 201, 12);
    axes.freqStep = f.step, axes.freqLow = f.low, axes.freqHigh = f.high, axes.freqSpan = f.span;
    axes.xScale = static_cast<float>(631 - frame.layout.plotLeft) / static_cast<float>(f.span);
    ValueTracker tracker;
    drawAxes(frame, sweep->permittivity, sweep->conductivity, tracker, axes, raster);
    drawCurve(frame, axes, *sweep, sweep->permittivity, 0x3F3300, 50, "Permittivity", raster);
    drawCurve(frame, axes, *sweep, sweep->conductivity, 0x3400, -150, "Conductivity", raster);
    setPaletteEntry(raster, 6, 0x2C2C2C);
    drawText(raster, static_cast<float>(frame.layout.nameRight) - 12 * frame.layout.charWidth, 464,
             "probe-12.s1p", 6);
}

TEST(PlotPicture, WholeRedrawMatchesItsRecordedPicture) {
    const struct {
        int screenMode;
        std::uint64_t fingerprint;
    } pictures[] = {{16, 0xae053e58c521c7dbull},
                    {12, 0xb696d20ddcaf2e3aull},
                    {19, 0x0a2b2b12c66e28d1ull},
                    {20, 0x2f68b7319e564b49ull}};
    auto raster = std::make_unique<Raster>();
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.screenMode);
        drawScene(*raster, p.screenMode);
        expectPicture(*raster, "redraw_mode" + std::to_string(p.screenMode), p.fingerprint);
    }
}

}  // namespace
