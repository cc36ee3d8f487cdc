// The plot view: what each plot shows, the frequency axis, the names and the
// title, and what the first and later openings draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plot/curves.h"
#include "plot_test_fixture.h"
#include "tests/plot/raster_checks.h"
#include "vok/results_file.h"

using namespace vok;

namespace {

struct ContentCase {
    int plotIndex, componentMode, cmMode;
    FileVariant variant;
    const char* left;
    const char* right;
    std::uint32_t leftColour, rightColour;
    float valueScale;
    int plotCode;  // screen mode 19, both curves
};

constexpr auto TS = FileVariant::Touchstone;
constexpr auto Table = FileVariant::FreqTable;

const ContentCase contentCases[] = {
    {0, 0, 0, TS, "Skin Depth", "Loss Tangent", 0x3C3C, 0x3F3033, 1, 1219},
    {1, 1, 0, TS, "Permittivity", "Conductivity", 0x3F3300, 0x3400, 1, 1223},
    {2, 0, 0, TS, "Resistance", "Reactance", 0x3A, 0x263F, 10, 1227},
    {2, 1, 0, TS, "Impedance Magnitude", "Impedance Phase", 0x3A, 0x263F, 10, 1259},
    {3, 0, 0, TS, "S11 Real", "S11 Imaginary", 0x20183F, 0x20303F, 1000, 1231},
    {3, 2, 0, Table, "Impedance Magnitude", "Impedance Phase", 0x3A, 0x263F, 10, 1259},
    {4, 0, -1, TS, "Resistance", "Reactance", 0x3A, 0x263F, 10, 1227},
    {4, 1, -2, TS, "S21 Magnitude", "S21 Phase", 0x20183F, 0x20303F, 1000, 1267},
    {5, 0, 1, TS, "S11 Real", "S11 Imaginary", 0x20183F, 0x20303F, 1000, 1239},
    {5, 0, 2, TS, "S12 Real", "S12 Imaginary", 0x20183F, 0x20303F, 1000, 1239},
    {6, 1, -2, TS, "S22 Magnitude", "S22 Phase", 0x20183F, 0x20303F, 1000, 1275},
    {9, 1, 0, TS, "Skin Depth", "Loss Tangent", 0x3C3C, 0x3F3033, 1, 1219},
};

// The mode numbers as vok.ini stores them (screen and grid modes) and as the
// plot code adds them up (screen mode * 64 + curve selection): renaming a mode
// must not move its number.
TEST(PlotModes, NamedModesKeepTheirStoredNumbers) {
    static_assert(ScreenMode::size512x384 == 16 && ScreenMode::size640x480 == 12 &&
                  ScreenMode::size800x600 == 19 && ScreenMode::size1024x768 == 20);
    static_assert(GridMode::none == 0 && GridMode::halves == 2 && GridMode::fifths == 5);
    static_assert(CurveSelection::right == 1 && CurveSelection::left == 2 &&
                  CurveSelection::both == 3);
    static_assert(static_cast<int>(OverlayState::none) == 0 &&
                  static_cast<int>(OverlayState::saved) == 1 &&
                  static_cast<int>(OverlayState::overlaid) == 2 &&
                  static_cast<int>(OverlayState::recalled) == 3);
    const PlotView fresh;
    EXPECT_EQ(fresh.screenMode, 19);
    EXPECT_EQ(fresh.gridMode, 0);
    EXPECT_EQ(fresh.curveSelection, 3);
}

TEST(PlotContent, NamesColoursScalesAndCodesOfEveryPlot) {
    auto sweep = std::make_unique<Sweep>();
    for (const auto& c : contentCases) {
        SCOPED_TRACE(std::to_string(c.plotIndex) + " " + c.left);
        sweep->fileVariant = c.variant;
        const PlotContent content =
            plotContentFor(c.plotIndex, static_cast<ComponentMode>(c.componentMode),
                           static_cast<CmMode>(c.cmMode), *sweep);
        EXPECT_EQ(content.leftName, c.left);
        EXPECT_EQ(content.rightName, c.right);
        EXPECT_EQ(content.leftColour, c.leftColour);
        EXPECT_EQ(content.rightColour, c.rightColour);
        EXPECT_EQ(content.valueScale, c.valueScale);
        EXPECT_EQ(plotCodeFor(19, content, 3), c.plotCode);
    }
    // Plot 3 of an impedance table shows the companion's impedance, pair 4.
    sweep->fileVariant = Table;
    const PlotContent companion =
        plotContentFor(3, ComponentMode::RealImaginary, CmMode::CompanionSuppressed, *sweep);
    EXPECT_EQ(companion.leftColumn, sweep->plotPairs[4].first);
    EXPECT_EQ(companion.rightColumn, &sweep->plotPairs[4].second(0));
    EXPECT_EQ(plotCodeFor(16, companion, 2), 16 * 64 + 8 + 2);
}

TEST(PlotDisplayName, CompanionNameOnThePlotsOfItsData) {
    auto sweep = std::make_unique<Sweep>();
    LoadSettings load;
    load.measurementPath = "/data/a.s1p";
    load.companionPath = "/data/a.cm";
    load.cmMode = CmMode::CompanionSuppressed;
    sweep->fileVariant = TS;
    for (int plot = 0; plot <= 6; ++plot) {
        SCOPED_TRACE(plot);
        EXPECT_EQ(plotDisplayName(load, plot, *sweep), plot >= 4 ? "a.cm" : "a.s1p");
    }
    sweep->fileVariant = Table;
    load.measurementPath = "C:\\data\\a.csv";
    EXPECT_EQ(plotDisplayName(load, 2, *sweep), "a.csv");
    EXPECT_EQ(plotDisplayName(load, 3, *sweep), "a.cm");
    load.cmMode = CmMode::TwoPortTransmission;  // two-port: no companion file
    EXPECT_EQ(plotDisplayName(load, 5, *sweep), "a.csv");
}

// The window's font has one replacement box (byte 128) for every character
// beyond ASCII: one per character, not one per byte.
TEST(PlotDisplayName, OneReplacementGlyphPerCharacterBeyondAscii) {
    const struct {
        const char* name;
        const char* drawn;
    } cases[] = {
        {"probe.s1p", "probe.s1p"},
        {"\xC3\xA9t\xC3\xA9.s1p", "\x80t\x80.s1p"},  // two-byte characters
        {"\xE6\xB8\xAC.s1p", "\x80.s1p"},            // three bytes, one CJK character
        {"\xF0\x9F\x93\x88", "\x80"},                // four bytes
        {"\xE9t\xE9.s1p", "\xE9t\xE9.s1p"},          // Latin-1 bytes: a box each
        {"\xC3", "\xC3"},                            // a cut character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glyphText(c.name), c.drawn);
    }
}

TEST(FrequencyAxis, RoundLimitsAndASingleFrequencyKeepsAWidth) {
    struct Case {
        double start, end;
        int step, low, high;
    };
    const Case cases[] = {
        {15, 95, 10, 10, 100},   {3, 250, 50, 0, 250},
        {95, 15, 10, 10, 100},  // a table with falling frequencies
        {10, 10, 1, 9, 11},     // one point
        {12.3, 12.3, 1, 12, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const AxisScale axis = frequencyAxisFor(c.start, c.end);
        EXPECT_EQ(axis.step, c.step);
        EXPECT_EQ(axis.low, c.low);
        EXPECT_EQ(axis.high, c.high);
        EXPECT_EQ(axis.span, c.high - c.low);
    }
    // Frequencies far beyond any instrument still give a usable axis.
    for (double f : {1e15, -1e15, std::nan("")}) {
        const AxisScale axis = frequencyAxisFor(f, f);
        EXPECT_GT(axis.span, 0) << f;
    }
}

TEST(PlotTitle, ResultsNumberFormatAndTitleTexts) {
    const std::pair<double, const char*> numbers[] = {
        {12.3, "12.3"},      {7.25, "7.25"},          {100, "100"},
        {0.04, "0.04"},      {1234567.5, "1234568"},  {0.00001234, "1.234e-005"},
        {2.5e7, "2.5e+007"}, {double(-2.3f), "-2.3"}, {0, "0"},
    };
    for (const auto& [value, text] : numbers) EXPECT_EQ(formatResultNumber(value), text);

    auto shell = std::make_unique<ShellState>();
    EXPECT_EQ(plotWindowTitle(*shell), "3.65");
    shell->view.showTrims = true;
    shell->load.cmMode = CmMode::CompanionSuppressed;
    shell->load.geometry.cmGainStep = -3;
    shell->load.geometry.cmPhaseStep = 4;
    shell->load.geometry.shuntCapacitance = 2.3f;
    EXPECT_EQ(plotWindowTitle(*shell), "3.65" + std::string(32, ' ') + "-3 4 2.3");
    shell->load.cmMode = CmMode::CompanionShown;  // the switch-off notice goes before the trims
    EXPECT_EQ(plotWindowTitle(*shell), "3.65" + std::string(20, ' ') + "CM suppression disabled");
}

TEST(CurveLabels, LeftInTheFirstThirdRightInTheMiddleAndAlwaysInsideTheSpan) {
    PlotRig rig;
    rig.open();
    PlotView& view = rig.shell->view;
    // 10...90 MHz on an axis of 10...90: left below 33.2 MHz, right below 57.2 MHz.
    EXPECT_EQ(view.leftLabelIndex, 11);
    EXPECT_EQ(view.rightLabelIndex, -23);

    // Two points at 10.9 and 11.1 MHz (axis 10...12): no point for the left
    // name, whose old index lies outside the span.
    auto& sweep = *rig.sweep;
    sweep.lastIndex = 1;
    sweep.frequency[0] = 10.9;
    sweep.frequency[1] = 11.1;
    view.spanStart = 0;
    view.spanEnd = 1;
    redrawPlot(rig.session, true);
    EXPECT_EQ(view.leftLabelIndex, 0);
    EXPECT_EQ(view.rightLabelIndex, -1);

    // 10 and 100 MHz: no point between the marks; the right name still gets a
    // negative index, so that the right curve keeps its own colours.
    sweep.frequency[1] = 100;
    view.rightLabelIndex = 0;
    redrawPlot(rig.session, true);
    EXPECT_EQ(view.rightLabelIndex, -1);
    EXPECT_EQ(rig.raster->palette[12], 0x3F3300u);
    EXPECT_EQ(rig.raster->palette[10], 0x3400u);
    EXPECT_GT(rig.count(10), 0);
}

// Pixel of point i of a column, as the curve drawing places it.
std::pair<int, int> pointPixel(const PlotRig& rig, const float* column, int i) {
    const PlotView& view = rig.shell->view;
    const PlotLayout layout = plotLayoutFor(view.screenMode);
    const double x =
        (rig.sweep->frequency[i] - view.axes.freqLow) * view.axes.xScale + layout.plotLeft;
    const double y =
        (column[i] * view.valueScale - static_cast<float>(view.axes.valueLow)) * view.axes.yScale +
        static_cast<float>(layout.plotBottom);
    return {pixelX(*rig.raster, x), pixelY(*rig.raster, y)};
}

int shownAt(const PlotRig& rig, std::pair<int, int> pixel) {
    return rig.shown()[pixel.second * rig.raster->width + pixel.first];
}

TEST(PlotOpening, FirstOpeningShowsPermittivityAndConductivityOverTheWholeRange) {
    PlotRig rig;
    PlotView& view = rig.shell->view;
    view.plotIndex = 4;
    view.spanStart = 7;
    view.curveSelection = 1;
    view.markQuarterWave = 255;
    view.showTrims = true;
    view.plotWindowPosition = packWindowPosition(300, 200);
    rig.open();

    EXPECT_EQ(rig.shell->load.loadOrigin, LoadOrigin::Reload);
    EXPECT_EQ(view.plotIndex, 1);
    EXPECT_EQ(view.curveSelection, 3);
    EXPECT_EQ(view.spanStart, 0);
    EXPECT_EQ(view.spanEnd, fixturePoints - 1);
    EXPECT_EQ(view.markQuarterWave, 0);
    EXPECT_FALSE(view.showTrims);
    ASSERT_EQ(rig.device.openings.size(), 1u);
    EXPECT_EQ(rig.device.openings[0].width, 800);
    EXPECT_EQ(rig.device.openings[0].height, 600);
    EXPECT_EQ(rig.device.openings[0].position, packWindowPosition(300, 200));
    EXPECT_EQ(rig.device.title, "3.65");
    EXPECT_EQ(rig.raster->palette[5], 0x0C0C0Cu);
    EXPECT_EQ(rig.raster->palette[15], 0x202020u);
    EXPECT_EQ(rig.raster->palette[6], 0x2C2C2Cu);
    EXPECT_EQ(view.plotCode, 19 * 64 + 4 + 3);

    // Frequency axis 10...90 in steps of 10, value axis 5...30 in steps of 5.
    EXPECT_EQ(view.axes.freqLow, 10);
    EXPECT_EQ(view.axes.freqHigh, 90);
    EXPECT_EQ(view.axes.freqStep, 10);
    EXPECT_FLOAT_EQ(view.axes.xScale, (631 - 17) / 80.0f);
    EXPECT_EQ(view.axes.valueLow, 5);
    EXPECT_EQ(view.axes.valueHigh, 30);

    // Both curves pass through their points, each in its own palette entry.
    EXPECT_EQ(shownAt(rig, pointPixel(rig, rig.sweep->permittivity, 38)), 12);
    EXPECT_EQ(shownAt(rig, pointPixel(rig, rig.sweep->conductivity, 38)), 10);
    EXPECT_EQ(shownAt(rig, pointPixel(rig, rig.sweep->permittivity, 2)), 12);

    // The file name ends at nameRight in colour 6 at the top of the window.
    const PlotLayout layout = plotLayoutFor(19);
    const double nameX =
        static_cast<float>(layout.nameRight) - 9 * layout.charWidth;  // "probe.s1p"
    int minColumn = 10000, maxColumn = -1, maxRow = -1;
    for (int row = 0; row < rig.raster->height; ++row)
        for (int column = 0; column < rig.raster->width; ++column)
            if (rig.shown()[row * rig.raster->width + column] == 6) {
                minColumn = std::min(minColumn, column);
                maxColumn = std::max(maxColumn, column);
                maxRow = std::max(maxRow, row);
            }
    EXPECT_GE(minColumn, pixelX(*rig.raster, nameX) - 1);
    EXPECT_LE(maxColumn, pixelX(*rig.raster, layout.nameRight));
    EXPECT_LE(maxRow, pixelY(*rig.raster, fileNameY - 16) + 1);
}

TEST(PlotOpening, DimmedQuarterWavePointsAndCurveSelection) {
    PlotRig rig;
    rig.open();
    EXPECT_EQ(rig.count(11), 0);
    rig.key('D');  // dim the points beyond a quarter wave
    EXPECT_GT(rig.count(11), 0);
    EXPECT_GT(rig.count(9), 0);
    EXPECT_EQ(shownAt(rig, pointPixel(rig, rig.sweep->permittivity, 38)), 11);
    EXPECT_EQ(shownAt(rig, pointPixel(rig, rig.sweep->permittivity, 2)), 12);

    rig.shell->view.curveSelection = 2;  // left curve only
    redrawPlot(rig.session, true);
    EXPECT_GT(rig.count(12), 0);
    EXPECT_EQ(rig.count(10) + rig.count(9), 0);
}

TEST(PlotOpening, OnePointEmptyDataAndAShrunkenLoadDrawSafely) {
    PlotRig rig;
    fillSweep(*rig.sweep, 1);  // one point at 10 MHz
    rig.open();
    const PlotView& view = rig.shell->view;
    EXPECT_EQ(view.axes.freqSpan, 2);
    EXPECT_TRUE(std::isfinite(view.axes.xScale));
    EXPECT_EQ(shownAt(rig, pointPixel(rig, rig.sweep->permittivity, 0)), 12);

    // A reload that found nothing: the frame and the name, no curves.
    rig.sweep->lastIndex = -1;
    redrawPlot(rig.session, true);
    EXPECT_EQ(rig.count(12) + rig.count(10), 0);
    EXPECT_GT(rig.count(6), 0);

    // A reload with fewer points and plots than the view was made for.
    fillSweep(*rig.sweep, 20);
    rig.sweep->lastPlot = 2;
    rig.shell->view.plotIndex = 3;
    rig.shell->view.spanStart = 5;
    rig.shell->view.spanEnd = 40;
    redrawPlot(rig.session, true);
    EXPECT_EQ(view.spanStart, 0);
    EXPECT_EQ(view.spanEnd, 19);
    EXPECT_EQ(view.plotIndex, 0);

    // Values no soil gives (a file's S-parameters can hold anything) and
    // frequencies far beyond any analyser still end in a finished picture.
    rig.sweep->permittivity[3] = std::nanf("");
    rig.sweep->conductivity[4] = 3e38f;
    rig.sweep->frequency[19] = 1e30;
    rig.shell->view.plotIndex = 1;
    redrawPlot(rig.session, true);
    EXPECT_GT(view.axes.valueSpan, 0);
    EXPECT_GT(view.axes.freqSpan, 0);
    rig.extended(75);
    rig.extended(77);
    EXPECT_LT(view.spanStart, view.spanEnd);
}

TEST(PlotOpening, EveryPlotDrawsBothCurvesInEveryScreenMode) {
    PlotRig rig;
    auto& sweep = *rig.sweep;
    sweep.lastPlot = 6;
    for (int p = 4; p <= 6; ++p)
        for (int i = 0; i < fixturePoints; ++i) {
            sweep.plotPairs[p].first[i] =
                0.1f * static_cast<float>(p) + 0.01f * static_cast<float>(i);
            sweep.plotPairs[p].second(i) = -0.1f * static_cast<float>(p);
        }
    for (int mode : {16, 12, 19, 20}) {
        rig.shell->view.screenMode = static_cast<std::int8_t>(mode);
        rig.open();
        for (int plot = 0; plot <= 6; ++plot)
            for (int componentMode = 0; componentMode <= 2; ++componentMode) {
                SCOPED_TRACE(std::to_string(mode) + " plot " + std::to_string(plot) + " display " +
                             std::to_string(componentMode));
                rig.shell->view.plotIndex = plot;
                rig.shell->load.componentMode = static_cast<ComponentMode>(componentMode);
                redrawPlot(rig.session, true);
                EXPECT_GT(rig.count(12), 0);
                EXPECT_GT(rig.count(10), 0);
                EXPECT_GT(rig.count(7), 0);  // labels and curve names
                EXPECT_GT(rig.count(8), 0);  // grid
                EXPECT_GT(rig.count(6), 0);  // file name
                EXPECT_EQ(rig.shell->view.plotCode & 32, componentMode != 0 && plot >= 2 ? 32 : 0);
                EXPECT_EQ(rig.shell->view.plotCode >> 6, mode);
            }
    }
}

// The view draws without any window: `vok --png` and the picture tool open
// it on a bare raster and get the picture and title the window shows.
TEST(PlotOpening, TheViewAloneDrawsWhatTheWindowShows) {
    PlotRig window;
    window.shell->view.gridMode = 5;
    window.open();
    PlotRig bare;
    bare.shell->view.gridMode = 5;
    openPlotView(*bare.shell, *bare.sweep, *bare.raster, true);
    EXPECT_EQ(bare.device.openings.size(), 0u);
    EXPECT_EQ(bare.device.presents, 0);
    expectSamePicture(*bare.raster, bare.raster->shownPage, *window.raster,
                      window.raster->shownPage, "view-alone");
    EXPECT_EQ(bare.shell->view.windowTitle, window.device.title);
    EXPECT_EQ(bare.shell->view.plotCode, window.shell->view.plotCode);

    // A redraw of the view alone flips the pages and leaves the window alone.
    bare.shell->view.plotIndex = 2;
    drawPlot(*bare.shell, *bare.sweep, *bare.raster, true);
    window.shell->view.plotIndex = 2;
    redrawPlot(window.session, true);
    EXPECT_EQ(bare.device.presents, 0);
    expectSamePicture(*bare.raster, bare.raster->shownPage, *window.raster,
                      window.raster->shownPage, "view-alone-redraw");
}

// Calls run one way, session -> view -> plot/: the view and the saved curves'
// rules include neither the session nor a window, so nothing they call can
// call them back.
TEST(PlotLayers, TheViewAndTheSavedCurvesNeverReachTheSessionOrAWindow) {
    const std::filesystem::path source = VOK_SOURCE_DIR;
    for (const char* file :
         {"vok/plot_view.h", "vok/plot_view.cpp", "vok/saved_curves.h", "vok/saved_curves.cpp"}) {
        SCOPED_TRACE(file);
        std::ifstream in(source / file);
        ASSERT_TRUE(in) << "cannot read " << (source / file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include", 0) != 0) continue;
            EXPECT_EQ(line.find("vok/plot_session.h"), std::string::npos) << line;
            EXPECT_EQ(line.find("plot/plot_device.h"), std::string::npos) << line;
            EXPECT_EQ(line.find("platform/"), std::string::npos) << line;
        }
    }
}

// Points where no soil fits: dotted on the result plots only, counted in the
// key menu; a sweep where every point fits draws as it always has.
TEST(PlotWindow, PointsWhereNoSoilFitsAreDottedAndCountedInTheMenu) {
    PlotRig fitting;
    fitting.sweep->fitResidual[7] = fitResidualLimit;  // at the limit: a fit
    fitting.open();
    PlotRig unfitted;
    for (int i = 5; i <= 8; ++i) unfitted.sweep->fitResidual[i] = 0.02f;
    unfitted.open();
    PlotRig plain;
    plain.open();
    EXPECT_EQ(pageHash(*fitting.raster, fitting.shown()), pageHash(*plain.raster, plain.shown()));
    // Plot 1: both curves lose pixels along the dotted stretch.
    EXPECT_LT(unfitted.count(12), plain.count(12));
    EXPECT_LT(unfitted.count(10), plain.count(10));
    EXPECT_GT(unfitted.count(12), plain.count(12) / 2);

    // The impedance is measured, not fitted: drawn whole.
    for (PlotRig* rig : {&unfitted, &plain}) {
        rig->shell->view.plotIndex = 2;
        redrawPlot(rig->session, true);
    }
    EXPECT_EQ(pageHash(*unfitted.raster, unfitted.shown()), pageHash(*plain.raster, plain.shown()));

    // The menu's last line, below "R click", only where some point does not fit.
    const int column = plotLayoutFor(unfitted.shell->view.screenMode).menuColumn;
    const int lastRow = 2 + 15;  // rows 2 ... 16 without common-mode data, then this one
    unfitted.key('Q');
    fitting.key('Q');
    const std::string line = " ...  No soil fits: 4";
    EXPECT_TRUE(
        textAt(*unfitted.raster, (column - 1) * glyphWidth, (lastRow - 1) * glyphHeight, line, 7));
    EXPECT_FALSE(
        textAt(*fitting.raster, (column - 1) * glyphWidth, (lastRow - 1) * glyphHeight, line, 7));

    // A fitted permittivity below 1, that of no soil, counts as a point where
    // no soil fits: the same picture and count as a residual above the limit.
    PlotRig belowOne, beyondLimit;
    for (PlotRig* rig : {&belowOne, &beyondLimit}) {
        for (int i = 5; i <= 7; ++i) rig->sweep->fitResidual[i] = 0.02f;
        rig->sweep->permittivity[8] = 0.5f;
    }
    beyondLimit.sweep->fitResidual[8] = 0.02f;
    for (PlotRig* rig : {&belowOne, &beyondLimit}) {
        rig->open();
        rig->key('Q');
    }
    EXPECT_EQ(pageHash(*belowOne.raster, belowOne.shown()),
              pageHash(*beyondLimit.raster, beyondLimit.shown()));
    EXPECT_TRUE(
        textAt(*belowOne.raster, (column - 1) * glyphWidth, (lastRow - 1) * glyphHeight, line, 7));
}

}  // namespace
