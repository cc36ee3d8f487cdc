// The saved curves: what S keeps, when R and O apply, what they show, and how
// the window leaves a snapshot again.
#include <gtest/gtest.h>

#include <sstream>

#include "plot/curves.h"
#include "plot_test_fixture.h"
#include "vok/settings_file.h"

using namespace vok;

namespace {

TEST(SnapshotRules, RecallTakesAnySParameterPlotOverlayOnlyTheSameView) {
    struct Case {
        int code, saved;
        bool recall, overlay;
    };
    const int s11 = 19 * 64 + 12 + 3, s21 = 19 * 64 + 16 + 3;
    const Case cases[] = {
        {s11, s11, true, true},
        {s21, s11, true, false},
        {s11 + 32 - 1, s11, true, false},                // magnitude/phase, right curve only
        {19 * 64 + 8 + 3, 19 * 64 + 8 + 3, true, true},  // impedance
        {19 * 64 + 8 + 3, s11, false, false},
        {19 * 64 + 4 + 3, 19 * 64 + 8 + 3, false, false},
        {20 * 64 + 12 + 3, s11, false, false},  // another screen mode
        {19 * 64 + 8 + 2, 19 * 64 + 8 + 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " on " + std::to_string(c.saved));
        EXPECT_EQ(canRecallSnapshot(c.code, c.saved), c.recall);
        EXPECT_EQ(canOverlaySnapshot(c.code, c.saved), c.overlay);
    }
}

std::unique_ptr<Raster> copyOf(const Raster& raster) {
    return std::make_unique<Raster>(raster);
}

TEST(SavedCurves, SaveKeepsTheViewAndRecallShowsItAgain) {
    PlotRig rig;
    rig.open();
    const auto onScreen = copyOf(*rig.raster);
    rig.key('s');
    const SavedCurves& saved = rig.shell->saved;
    EXPECT_EQ(saved.overlayState, OverlayState::saved);
    EXPECT_EQ(saved.savedImageSize, 480004);
    EXPECT_EQ(saved.savedPlotCode, rig.shell->view.plotCode);
    EXPECT_EQ(saved.savedFileName, "probe.s1p");
    EXPECT_EQ(saved.savedTitle, "3.65");
    EXPECT_FLOAT_EQ(saved.savedStartFrequency, 10);
    EXPECT_FLOAT_EQ(saved.savedEndFrequency, 90);
    EXPECT_FLOAT_EQ(saved.savedValueLow, 5);
    EXPECT_FLOAT_EQ(saved.savedValueHigh, 30);
    EXPECT_EQ(rig.raster->palette[6], 0x202020u);  // the name dims: the sign of the save

    rig.key('D');  // another picture of the same view
    rig.shell->load.cmMode = CmMode::CompanionShown;
    rig.key('G');  // and another title
    EXPECT_NE(rig.device.title, "3.65");
    rig.key('R');
    EXPECT_EQ(saved.overlayState, OverlayState::recalled);
    EXPECT_EQ(rig.device.title, "3.65");
    expectSamePicture(*rig.raster, rig.raster->shownPage, *onScreen, onScreen->shownPage, "recall");

    // While the snapshot is shown the view keys do nothing.
    const int presents = rig.device.presents;
    const PlotView before = rig.shell->view;
    for (char c : {'C', 'D', 'F', 'G', 'M', 'S', '1', 'O'}) rig.key(c);
    for (int code : {75, 76, 77}) rig.extended(code);
    EXPECT_EQ(rig.device.presents, presents);
    EXPECT_EQ(rig.shell->view.gridMode, before.gridMode);
    EXPECT_EQ(rig.shell->view.markQuarterWave, before.markQuarterWave);
    EXPECT_EQ(rig.shell->load.cmMode, CmMode::CompanionShown);
    EXPECT_EQ(saved.overlayState, OverlayState::recalled);

    rig.key('r');  // leave: the current view again
    EXPECT_EQ(saved.overlayState, OverlayState::saved);
    EXPECT_EQ(rig.raster->palette[6], 0x2C2C2Cu);
    EXPECT_GT(rig.count(11), 0);  // the dimmed points of the current view
}

TEST(SavedCurves, RecallNeedsTheScreenModeOfTheSnapshot) {
    PlotRig rig;
    rig.open();
    rig.key('S');
    rig.key('+');  // mode 20
    rig.key('R');
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);
    rig.key('-');  // back to mode 19
    rig.key('R');
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::recalled);
    rig.key('+');  // resizing leaves the snapshot
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);
}

TEST(SavedCurves, AnSElevenSnapshotRecallsOnSTwentyOneButDoesNotOverlay) {
    PlotRig rig;
    rig.sweep->lastPlot = 4;
    rig.open();
    rig.shell->view.plotIndex = 3;
    redrawPlot(rig.session, true);
    rig.key('S');
    handlePlotMouse(rig.session, {true, -1, false, false});  // on to S21
    ASSERT_EQ(rig.shell->view.plotIndex, 4);
    rig.key('O');
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);
    rig.key('R');
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::recalled);
    handlePlotMouse(rig.session, {true, 0, false, false});  // the wheel leaves it
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);
    EXPECT_EQ(rig.shell->view.plotIndex, 3);
}

TEST(SavedCurves, OverlayDrawsTheCurrentCurvesOnTheSavedAxes) {
    PlotRig rig;
    rig.open();
    rig.key('S');
    rig.extended(77);
    rig.extended(77);  // narrower span: 10...70 MHz
    // Current data from another file with other values.
    rig.shell->load.measurementPath = "/elsewhere/wet.s1p";
    for (int i = 0; i < fixturePoints; ++i) rig.sweep->permittivity[i] += 2;
    redrawPlot(rig.session, true);
    ASSERT_EQ(rig.shell->view.axes.freqHigh, 70);

    rig.key('o');
    const SavedCurves& saved = rig.shell->saved;
    const PlotView& view = rig.shell->view;
    EXPECT_EQ(saved.overlayState, OverlayState::overlaid);
    EXPECT_EQ(rig.device.title, "3.65");
    EXPECT_EQ(view.axes.freqLow, 10);  // the saved axes
    EXPECT_EQ(view.axes.freqHigh, 90);
    EXPECT_FLOAT_EQ(view.axes.rangeLow, 5);
    EXPECT_FLOAT_EQ(view.axes.rangeHigh, 30);
    // The saved curves darken; the current ones are drawn in entries 4 and 2.
    EXPECT_EQ(rig.raster->palette[12], darkerColour(0x3F3300));
    EXPECT_EQ(rig.raster->palette[4], 0x3F3300u);
    EXPECT_GT(rig.count(4), 0);
    EXPECT_GT(rig.count(2), 0);
    EXPECT_GT(rig.count(12), 0);  // the snapshot's curves are still there

    // The current file's name stands one line below the saved one.
    const PlotLayout layout = plotLayoutFor(19);
    const double nameX = static_cast<float>(layout.nameRight) - 7 * layout.charWidth;  // "wet.s1p"
    int nameColumns = 0;
    const int top = pixelY(*rig.raster, layout.secondNameY),
              bottom = pixelY(*rig.raster, layout.secondNameY - 14);
    for (int row = top; row <= bottom; ++row)
        for (int column = pixelX(*rig.raster, nameX);
             column <= pixelX(*rig.raster, layout.nameRight); ++column)
            nameColumns += rig.shown()[row * rig.raster->width + column] == 7;
    EXPECT_GT(nameColumns, 0);

    rig.key('O');  // leave the overlay: the current view on its own axes
    EXPECT_EQ(saved.overlayState, OverlayState::saved);
    EXPECT_EQ(view.axes.freqHigh, 70);
    EXPECT_EQ(rig.count(4) + rig.count(2), 0);
    EXPECT_EQ(rig.raster->palette[12], 0x3F3300u);
}

TEST(SavedCurves, ReopeningLeavesAnOverlayAndABadBitmapIsIgnored) {
    PlotRig rig;
    rig.open();
    rig.key('S');
    rig.key('O');
    ASSERT_EQ(rig.shell->saved.overlayState, OverlayState::overlaid);
    rig.open();
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);

    // A snapshot whose bitmap does not fit the window (a foreign settings file).
    rig.shell->saved.savedImageSize = 100;
    rig.key('R');
    rig.key('O');
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);

    PlotRig fresh;  // nothing saved
    fresh.open();
    fresh.key('R');
    fresh.key('O');
    EXPECT_EQ(fresh.shell->saved.overlayState, OverlayState::none);
}

}  // namespace

namespace {

TEST(SavedCurves, SnapshotSurvivesTheSettingsFileAndRecallsInTheNextRun) {
    PlotRig first;
    first.shell->view.screenMode = 16;
    first.open();
    first.key('S');
    const auto onScreen = copyOf(*first.raster);
    std::string bytes;
    writeSettings(bytes, *first.shell);
    SettingsBytes file{bytes};

    PlotRig next;  // the next run: the same measurement, a fresh window
    const ProbeGeometry before = next.shell->load.geometry;
    ProbeGeometry geometry;
    ASSERT_EQ(readSettingsHead(file, geometry), settingsFormatVersion);
    readSettingsRest(file, *next.shell, true);
    next.shell->load.geometry = before;
    const SavedCurves& saved = next.shell->saved;
    EXPECT_EQ(saved.overlayState, OverlayState::saved);
    EXPECT_EQ(saved.savedImageSize, 196612);
    EXPECT_EQ(saved.savedPlotCode, first.shell->saved.savedPlotCode);
    EXPECT_EQ(saved.savedTitle, "3.65");
    EXPECT_EQ(saved.savedFileName, "probe.s1p");
    EXPECT_EQ(next.shell->view.screenMode, 16);

    next.open();
    next.key('R');
    EXPECT_EQ(saved.overlayState, OverlayState::recalled);
    expectSamePicture(*next.raster, next.raster->shownPage, *onScreen, onScreen->shownPage,
                      "recall-next-run");
    next.key('R');
    next.key('O');
    EXPECT_EQ(saved.overlayState, OverlayState::overlaid);
    EXPECT_EQ(next.shell->view.axes.freqLow, 10);
    EXPECT_FLOAT_EQ(next.shell->view.axes.rangeHigh, 30);
}

}  // namespace
