// The plot session: wheel and buttons, the keys, resizing, the span keys, the
// reloads after C, M and the trims, the comment listing, leaving, and the
// window's openings and closings, on a scripted window and on SDL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "input/measurement_reader.h"
#include "platform/sdl_plot_device.h"
#include "plot_test_fixture.h"
#include "vok/results_file.h"

using namespace vok;

namespace {

TEST(PlotMouse, WheelPagesRoundThePlotsAndButtonsPickCurves) {
    PlotRig rig;
    rig.open();
    PlotView& view = rig.shell->view;
    view.plotIndex = 0;
    view.curveSelection = 1;
    // The fixture's lastPlot is 3, so paging back from plot 0 wraps round to plot 3; each page
    // also resets the curve selection to both curves (3), even though it was 1 before.
    EXPECT_TRUE(handlePlotMouse(rig.session, {true, 1, false, false}));  // away from the user
    EXPECT_EQ(view.plotIndex, 3);                                        // lastPlot
    EXPECT_EQ(view.curveSelection, 3);
    EXPECT_TRUE(handlePlotMouse(rig.session, {true, 0, false, false}));  // towards the user
    EXPECT_EQ(view.plotIndex, 0);

    // One mouse reading with no wheel movement, and the curve selection expected after
    // handlePlotMouse has seen it.
    struct Reading {
        bool left, right;
        int selection;  // afterwards
    };
    // A held button counts as one press, and only a change from released to pressed acts. Left
    // toggles between the left curve (2) and both (3); right toggles between the right curve (1)
    // and both. From 2, right gives 1; from 1, right gives 3.
    const Reading clicks[] = {
        {true, false, 2},  {true, false, 2},  // held down: one press
        {false, false, 2}, {true, false, 3}, {false, false, 3}, {true, false, 2},
        {false, false, 2}, {false, true, 1}, {false, false, 1}, {false, true, 3},
    };
    for (const auto& c : clicks) {
        handlePlotMouse(rig.session, {true, 0, c.left, c.right});
        EXPECT_EQ(view.curveSelection, c.selection);
    }

    // A press while the wheel moves is not a click; a reading from outside
    // the window is ignored.
    handlePlotMouse(rig.session, {true, 0, false, false});
    // The wheel moves the plot from 0 to 1, but the left press in the same reading leaves the
    // selection at 3.
    EXPECT_TRUE(handlePlotMouse(rig.session, {true, -1, true, false}));
    EXPECT_EQ(view.curveSelection, 3);
    EXPECT_EQ(view.plotIndex, 1);
    // The first field false is a reading from outside the window: the call returns false and the
    // plot index stays put, even though a wheel value and a right press are present.
    EXPECT_FALSE(handlePlotMouse(rig.session, {false, 5, false, true}));
    EXPECT_EQ(view.plotIndex, 1);
}

TEST(PlotKeys, DisplayKeysActInEitherCaseAndUnknownKeysShowTheMenu) {
    PlotRig rig;
    rig.open();
    PlotView& view = rig.shell->view;
    rig.key('d');
    // 'd' and 'D' are the same key, so the second press turns the dimming back off.
    EXPECT_EQ(view.markQuarterWave, 255);
    rig.key('D');
    EXPECT_EQ(view.markQuarterWave, 0);
    // The g key cycles the grid through 0, 2 and 5 and then wraps; the fixture starts at 0.
    const int gridModes[] = {2, 5, 0, 2};
    for (int expected : gridModes) {
        rig.key('g');
        EXPECT_EQ(view.gridMode, expected);
    }

    // M on the result plots, C without common-mode data and digits without the
    // suppression do nothing at all: no reload, no menu, nothing redrawn.
    const int presents = rig.device.presents;
    for (char c : {'M', 'm', 'C', '1', '6'}) rig.key(c);
    EXPECT_EQ(rig.device.presents, presents);
    EXPECT_EQ(rig.shell->load.componentMode, ComponentMode::RealImaginary);
    // Were any of these keys to reload, lastIndex would come from the file path, not from the
    // filled sweep.
    EXPECT_EQ(rig.sweep->lastIndex, fixturePoints - 1);

    // Any other key: the menu, drawn over the picture on screen, between the
    // menu column and 24 columns to its right, from text row 2.
    std::vector<std::uint8_t> before(rig.shown(),
                                     rig.shown() + rig.raster->width * rig.raster->height);
    rig.key('Q');
    EXPECT_EQ(rig.device.presents, presents + 1);
    const int menuColumn = plotLayoutFor(19).menuColumn;
    int changed = 0, outside = 0;
    for (int row = 0; row < rig.raster->height; ++row)
        for (int column = 0; column < rig.raster->width; ++column) {
            const int i = row * rig.raster->width + column;
            if (rig.shown()[i] == before[i]) continue;
            ++changed;
            // Pixel positions become 1-based text cells of 8 by 16 pixels. For example, pixel
            // column 200 and row 40 give text column 26 and row 3.
            const int textColumn = column / 8 + 1, textRow = row / 16 + 1;
            // The 15 menu rows run from text row 2 to row 16.
            outside += textColumn < menuColumn || textColumn > menuColumn + 24 || textRow < 2 ||
                       textRow > 2 + 14;
        }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    // Code 72 has no meaning in the plot, so like any unknown key it draws the menu and presents
    // once more.
    rig.extended(72);  // an extended key without a meaning: the menu too
    EXPECT_EQ(rig.device.presents, presents + 2);
}

TEST(PlotKeys, ResizeReopensAtTheNextSizeAndStaysCentred) {
    struct Case {
        int mode;
        char key;
        // The new window width and the shift of the packed position that keeps the window centred.
        int newMode, width, dx, dy;
    };
    // The sizes in order are 16 (512), 12 (640), 19 (800) and 20 (1024). Centring shifts by half
    // the growth: 800 to 1024 gives dx = -(1024-800)/2 = -112 and dy = -(768-600)/2 = -84. The
    // last two cases try to step past either end.
    const Case cases[] = {
        {16, '+', 12, 640, -64, -48}, {12, '+', 19, 800, -80, -60}, {19, '+', 20, 1024, -112, -84},
        {20, '-', 19, 800, 112, 84},  {19, '-', 12, 640, 80, 60},   {12, '-', 16, 512, 64, 48},
        {20, '+', 20, 0, 0, 0},       {16, '-', 16, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + c.key);
        PlotRig rig;
        rig.shell->view.screenMode = static_cast<std::int8_t>(c.mode);
        rig.open();
        // Set after opening, as the waiting loop would record it, so that the reopened position
        // comes from this value.
        rig.shell->view.plotWindowPosition = packWindowPosition(400, 300);  // as the loop tracks it
        // A recalled overlay must end up saved after the reopen.
        rig.shell->saved.overlayState = OverlayState::recalled;
        rig.key(c.key);
        EXPECT_EQ(rig.shell->view.screenMode, c.newMode);
        if (c.width == 0) {
            // At the smallest or largest size the key changes nothing: no close and no second
            // opening.
            EXPECT_EQ(rig.device.openings.size(), 1u);
            EXPECT_EQ(rig.device.closes, 0);
            continue;
        }
        ASSERT_EQ(rig.device.openings.size(), 2u);
        EXPECT_EQ(rig.device.closes, 1);
        EXPECT_EQ(rig.device.openings[1].width, c.width);
        EXPECT_EQ(rig.device.openings[1].position, packWindowPosition(400 + c.dx, 300 + c.dy));
        EXPECT_EQ(rig.raster->width, c.width);
        // The reopened window shows current data.
        EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);
        // The plot code keeps the screen mode in the bits above the low six.
        EXPECT_EQ(rig.shell->view.plotCode >> 6, c.newMode);
    }
}

TEST(SpanKeys, NarrowByRoundStepsAndKeepTwoPoints) {
    auto sweep = std::make_unique<Sweep>();
    struct Case {
        std::vector<double> frequencies;
        int start, end;
        // The span start that the left-arrow step gives, and the span end that the right-arrow
        // step gives.
        int raised, lowered;
    };
    const Case cases[] = {
        {{15.3, 15.6, 15.9, 16.0, 16.5, 17}, 0, 5, 3, 3},  // 16 MHz from either side
        {{80, 85, 89.9, 90, 92, 95}, 0, 5, 3, 3},          // 90 MHz from either side
        {{20, 21, 22, 23}, 0, 3, 2, 3},                    // 22; no point at or below 20
        {{10, 12}, 0, 1, 0, 1},                            // two points stay
        {{1, 2, 3, 4}, 2, 3, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequencies.front());
        // Only the case's own points are copied. lastIndex is not set, since both functions take
        // the span as start and end indices.
        std::memcpy(sweep->frequency, c.frequencies.data(), c.frequencies.size() * sizeof(double));
        EXPECT_EQ(raisedSpanStart(*sweep, c.start, c.end), c.raised);
        EXPECT_EQ(loweredSpanEnd(*sweep, c.start, c.end), c.lowered);
    }
}

TEST(SpanKeys, ArrowsRedrawOnlyWhenTheSpanChangesAndKeypadFiveOrHomeRestoresIt) {
    PlotRig rig;
    rig.open();
    PlotView& view = rig.shell->view;
    // Code 75 raises the start: 10 MHz moves to the first point at or above 11 MHz, which is index
    // 1 (12 MHz, since frequency = 10 + 2i).
    rig.extended(75);  // 10 MHz -> the first point at or above 11 MHz
    EXPECT_EQ(view.spanStart, 1);
    // Code 77 lowers the end from 90 to 80 MHz, which is index (80-10)/2 = 35.
    rig.extended(77);  // 90 MHz -> 80 MHz
    EXPECT_EQ(view.spanEnd, 35);
    // The axis still starts at 10, because the span start at 12 MHz rounds down to it.
    EXPECT_EQ(view.axes.freqLow, 10);
    // Repeated presses stop where narrowing further would leave no point before the end.
    for (int i = 0; i < 100; ++i) rig.extended(75);
    EXPECT_EQ(view.spanStart, 30);  // 70 MHz: no point at 80 MHz left before the end
    const int presents = rig.device.presents;
    rig.extended(75);
    rig.extended(77);
    // When a key leaves the span unchanged, nothing is presented.
    EXPECT_EQ(rig.device.presents, presents);
    // Code 76 (keypad 5) restores the whole sweep.
    rig.extended(76);
    EXPECT_EQ(view.spanStart, 0);
    EXPECT_EQ(view.spanEnd, fixturePoints - 1);
    // Home does the same.
    rig.extended(75);
    rig.extended(77);
    EXPECT_NE(view.spanStart, 0);
    EXPECT_NE(view.spanEnd, fixturePoints - 1);
    // Code 71 (Home) restores the span too.
    rig.extended(71);
    EXPECT_EQ(view.spanStart, 0);
    EXPECT_EQ(view.spanEnd, fixturePoints - 1);
}

TEST(PlotKeys, EscapeAndTheCloseBoxLeaveAndTheLoopTracksThePosition) {
    // Escape (27) and extended code 107, which the scripted window returns once its script runs
    // out, both leave the plot.
    for (PlotKey key : {plainKey(27), extendedCode(107)}) {
        PlotRig rig;
        rig.open();
        EXPECT_EQ(handlePlotKey(rig.session, key), PlotStep::Leave);
        EXPECT_FALSE(rig.device.isOpen);
        EXPECT_GE(rig.device.discards, 1);
    }
    PlotRig rig;
    // The window is opened at packed position 0, which ScriptedDevice treats as "keep where you
    // are", so the window sits at this position as if the user had moved it.
    rig.device.where = packWindowPosition(-8, 100);  // moved by the user
    rig.device.script = {keyStep(plainKey('g')), keyStep(plainKey('G'))};
    ASSERT_TRUE(openPlotWindow(*rig.shell, *rig.sweep, *rig.fit, rig.device, *rig.raster));
    // The script runs g and then G, so the grid goes 0 → 2 → 5. After the script the device
    // reports the close box and the loop leaves.
    EXPECT_EQ(rig.shell->view.gridMode, 5);
    EXPECT_EQ(rig.shell->view.plotWindowPosition, packWindowPosition(-8, 100));
    int x = 0, y = 0;
    unpackWindowPosition(rig.shell->view.plotWindowPosition, x, y);
    EXPECT_EQ(x, -8);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(rig.device.closes, 1);
}

TEST(CommentListing, CommentLinesAsABlockOfEvenWidth) {
    PlotRig rig;
    ScratchDir dir("vok-comments");
    // The file mixes CRLF and LF line endings, puts one comment before the option line, and has a
    // trailing "!" on a data line that the listing leaves out.
    rig.shell->load.measurementPath = dir.write(
        "c.s1p",
        "! first\r\n# MHz S RI R 50\r\n!second comment line\r\n10 0.1 0.2 ! not this\r\n!x\n");
    // Each listed line is a space and then the comment text padded to commentWidth columns, so
    // every line is 21 cells wide. For example, "!second comment line" gives " second comment line
    // " (1 + 19 + 1).
    rig.sweep->commentWidth = 20;
    rig.open();
    auto expected = std::make_unique<Raster>(*rig.raster);
    // The expected picture is printed onto a copy of the page now shown.
    expected->drawPage = expected->shownPage;
    const PlotLayout layout = plotLayoutFor(19);
    printAtCell(*expected, layout.commentRow, layout.commentColumn,
                "  first" + std::string(14, ' '), 7, 0);
    printAtCell(*expected, layout.commentRow + 1, layout.commentColumn, " second comment line ", 7,
                0);
    printAtCell(*expected, layout.commentRow + 2, layout.commentColumn, " x" + std::string(19, ' '),
                7, 0);
    rig.key('f');
    expectSamePicture(*rig.raster, rig.raster->shownPage, *expected, expected->shownPage,
                      "comments");

    // A file that has gone away lists nothing.
    rig.shell->load.measurementPath = (dir.path / "gone.s1p").string();
    const int presents = rig.device.presents;
    rig.key('F');
    // A missing file draws nothing and presents nothing.
    EXPECT_EQ(rig.device.presents, presents);
}

// A one-port Touchstone file whose S11 phase passes through 180 degrees, with
// a companion file of common-mode data.
struct FileRig : PlotRig {
    ScratchDir dir{"vok-plot-input"};
    explicit FileRig(bool companion) {
        // The phase steps from 170 to -170 between the first two points, so its unwrapped form
        // differs from the wrapped one.
        const std::string lines =
            "10 0.5 170\n12 0.5 -170\n14 0.5 -150\n16 0.45 -140\n18 0.4 -130\n";
        shell->load.measurementPath = dir.write("probe.s1p", "! probe\n# MHz S MA R 50\n" + lines);
        if (companion) dir.write("probe.cm", "# MHz S MA R 50\n" + lines);
        ProbeGeometry& g = shell->load.geometry;
        g.buriedLength = 0.3f;
        g.exposedLength = 0.02f;
        g.rodSpacing = 0.05f;
        g.rodDiameter = 0.006f;
        // The geometry loadMeasurement needs to fit the probe. The values only have to give a load
        // with five points.
        g.conductorKind = 2;
        g.conductorSize = 0.001f;
        shell->load.loadOrigin = LoadOrigin::FreshKeepingProbe;
        loadMeasurement(shell->load, *sweep, *fit);
        open();
    }
};

TEST(PlotReloads, ComponentDisplayCyclesByWhatThePlotCanShow) {
    FileRig rig(false);
    ASSERT_EQ(rig.sweep->lastIndex, 4);
    PlotView& view = rig.shell->view;
    ComponentMode& componentMode = rig.shell->load.componentMode;
    view.plotIndex = 3;  // S11, whose phase wraps
    // On S11 the m key cycles 0 → 1 → 2 → 0, and mode 2 is the unwrapped phase.
    const int s11Modes[] = {1, 2, 0, 1};
    for (int expected : s11Modes) {
        rig.key('m');
        EXPECT_EQ(static_cast<int>(componentMode), expected);
    }
    // 19 * 64 + 32 + 12 + 3 = 1263. The screen mode sits above bit 6, 32 marks a non-default
    // component display, and 3 is both curves.
    EXPECT_EQ(view.plotCode, 19 * 64 + 32 + 12 + 3);
    EXPECT_EQ(rig.device.title, "3.65");
    rig.key('M');  // back to 2 (unwrapped)
    view.curveSelection = 2;
    componentMode = ComponentMode::MagnitudePhase;
    // With the left curve only, mode 2 is skipped, so mode 1 wraps straight to 0.
    rig.key('M');  // left curve only: no unwrapped phase
    EXPECT_EQ(componentMode, ComponentMode::RealImaginary);

    view.curveSelection = 3;
    view.plotIndex = 2;  // impedance: its phase never wraps
    // The impedance phase never wraps, so the cycle skips 2 and alternates between 0 and 1.
    const int impedanceModes[] = {1, 0, 1};
    for (int expected : impedanceModes) {
        rig.key('M');
        EXPECT_EQ(static_cast<int>(componentMode), expected);
    }
    EXPECT_EQ(rig.sweep->lastIndex, 4);  // reloaded each time
}

TEST(PlotReloads, CommonModeSwitchAndTrims) {
    FileRig rig(true);
    // With probe.cm beside the file, the load starts with the companion suppressed.
    ASSERT_EQ(rig.shell->load.cmMode, CmMode::CompanionSuppressed);
    rig.key('c');
    EXPECT_EQ(rig.shell->load.cmMode, CmMode::CompanionShown);
    EXPECT_EQ(rig.device.title, "3.65" + std::string(20, ' ') + "CM suppression disabled");
    // While the suppression is shown as disabled, digit 1 leaves the gain step alone.
    rig.key('1');  // trims need the suppression on
    EXPECT_EQ(rig.shell->load.geometry.cmGainStep, 0);
    rig.key('C');
    EXPECT_EQ(rig.shell->load.cmMode, CmMode::CompanionSuppressed);
    EXPECT_EQ(rig.device.title, "3.65");

    struct Trim {
        char key;
        int gain, phase;
        float capacitance;  // before
        int gainAfter, phaseAfter;
        float capacitanceAfter;
    };
    // 1/2 step the gain and 3/4 step the phase by one, held within the int8 range of -128 to 127.
    // 5/6 step the shunt capacitance by 0.1, held within ±99.9.
    const Trim trims[] = {
        {'1', -128, 0, 0, -128, 0, 0},   {'2', 5, 0, 0, 6, 0, 0},
        {'2', 127, 0, 0, 127, 0, 0},     {'3', 0, -3, 0, 0, -4, 0},
        {'4', 0, 127, 0, 0, 127, 0},     {'5', 0, 0, -99.9f, 0, 0, -99.9f},
        {'5', 0, 0, 2.3f, 0, 0, 2.2f},   {'6', 0, 0, 2.3f, 0, 0, 2.4f},
        {'6', 0, 0, 99.9f, 0, 0, 99.9f},
    };
    ProbeGeometry& g = rig.shell->load.geometry;
    for (const auto& t : trims) {
        SCOPED_TRACE(std::string(1, t.key) + " " + std::to_string(t.gain) + " " +
                     std::to_string(t.capacitance));
        g.cmGainStep = static_cast<std::int8_t>(t.gain);
        g.cmPhaseStep = static_cast<std::int8_t>(t.phase);
        g.shuntCapacitance = t.capacitance;
        // Set to -1 so that finding 4 afterwards proves the file was reloaded, even when a limit
        // stopped the step.
        rig.sweep->lastIndex = -1;  // the reload happens even when a limit held
        rig.key(t.key);
        EXPECT_EQ(rig.sweep->lastIndex, 4);
        EXPECT_EQ(g.cmGainStep, t.gainAfter);
        EXPECT_EQ(g.cmPhaseStep, t.phaseAfter);
        EXPECT_FLOAT_EQ(g.shuntCapacitance, t.capacitanceAfter);
        // The title is the version, 32 spaces, then gain, phase and capacitance, as the shell sees
        // them after the trim.
        EXPECT_EQ(rig.device.title, "3.65" + std::string(32, ' ') + std::to_string(t.gainAfter) +
                                        " " + std::to_string(t.phaseAfter) + " " +
                                        formatResultNumber(t.capacitanceAfter));
    }
}

TEST(PlotOpening, ViewSurvivesClosingAndReopening) {
    PlotRig rig;
    // A mouse step returns key 0, so the loop reads the wheel and goes on. Then the span end is
    // lowered and Escape leaves.
    rig.device.script = {mouseStep(-1, false, false), keyStep(extendedCode(77)),
                         keyStep(plainKey(27))};
    ASSERT_TRUE(openPlotWindow(*rig.shell, *rig.sweep, *rig.fit, rig.device, *rig.raster));
    EXPECT_FALSE(rig.device.isOpen);
    const PlotView& view = rig.shell->view;
    // Starting from plot 1, where the first opening places the view, the wheel moves to plot 2.
    EXPECT_EQ(view.plotIndex, 2);  // wheel towards the user: next plot
    const int spanEnd = view.spanEnd;
    EXPECT_LT(spanEnd, fixturePoints - 1);

    rig.shell->view.showTrims = true;
    rig.device.script = {keyStep(plainKey(27))};
    // Rewinds the script so that the second opening runs the new script.
    rig.device.next = 0;
    ASSERT_TRUE(openPlotWindow(*rig.shell, *rig.sweep, *rig.fit, rig.device, *rig.raster));
    EXPECT_EQ(view.plotIndex, 2);
    EXPECT_EQ(view.spanEnd, spanEnd);
    // The plot and span stay across the reopen, but the trims display is switched off on each
    // opening.
    EXPECT_FALSE(view.showTrims);
    EXPECT_EQ(rig.device.openings.size(), 2u);
}

TEST(PlotOpening, NoDisplayLeavesEverythingAsItWas) {
    PlotRig rig;
    rig.device.openable = false;
    // When the device can't open, nothing is drawn and the load origin keeps its first-load value;
    // a successful opening sets it to Reload.
    EXPECT_FALSE(openPlotWindow(*rig.shell, *rig.sweep, *rig.fit, rig.device, *rig.raster));
    EXPECT_EQ(rig.shell->load.loadOrigin, LoadOrigin::FreshKeepingProbe);
    EXPECT_EQ(rig.device.presents, 0);
}

TEST(PlotOpening, UnknownScreenModeOpensAsTheLargestWindow) {
    PlotRig rig;
    // 7 is none of the four known modes, so the window opens at 1024 wide and the view's mode
    // becomes 20.
    rig.shell->view.screenMode = 7;
    rig.open();
    EXPECT_EQ(rig.device.openings[0].width, 1024);
    EXPECT_EQ(rig.shell->view.screenMode, 20);
    EXPECT_EQ(rig.shell->view.plotCode >> 6, 20);
}

}  // namespace

// The real window, on SDL's offscreen (or dummy) video driver: opening,
// presenting, resizing and leaving through the same steps as on a desktop.
namespace sdl_smoke {

// Passes the real window's events through and types a few keys into it.
class TypingOverSdl : public PlotDevice {
  public:
    // Forwards every call to the real window except the keys. It types the listed keys one after
    // another and then Escape.
    TypingOverSdl(SdlPlotDevice& real, std::vector<PlotKey> keys)
        : real_(real), keys_(std::move(keys)) {}
    bool open(int width, int height, std::int32_t position) override {
        return real_.open(width, height, position);
    }
    void close() override { real_.close(); }
    void present(const Raster& raster) override { real_.present(raster); }
    void setTitle(std::string_view title) override { real_.setTitle(title); }
    PlotKey pollKey() override {
        // The real window's events are still polled, so its queue is serviced, but the key it
        // returns is dropped.
        real_.pollKey();
        return next_ < keys_.size() ? keys_[next_++] : plainKey(27);
    }
    void discardKeys() override { real_.discardKeys(); }
    PlotMouse readMouse() override { return real_.readMouse(); }
    std::int32_t position() override { return real_.position(); }

  private:
    SdlPlotDevice& real_;
    std::vector<PlotKey> keys_;
    std::size_t next_ = 0;
};

// Turns the shown page into ARGB through the 256-entry palette and compares it with the pixels the
// SDL window last presented.
bool samePresentedPicture(const SdlPlotDevice& device, const Raster& raster) {
    std::uint32_t argb[256];
    paletteToArgb(raster, argb);
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(raster.width) * raster.height);
    convertShownPage(raster, argb, expected.data());
    return std::equal(expected.begin(), expected.end(), device.presentedPixels());
}

TEST(PlotWindowOnSdl, OpensPresentsResizesAndLeaves) {
    // The third argument 0 keeps a video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    PlotRig rig;
    SdlPlotDevice device;
    PlotSession session{*rig.shell, *rig.sweep, *rig.fit, device, *rig.raster};
    // The test is skipped, not failed, when SDL can't open a window here.
    if (!openPlotDevice(session, 0, 0, true)) GTEST_SKIP() << "no SDL video driver here";
    EXPECT_TRUE(samePresentedPicture(device, *rig.raster));
    // From the default mode 19, '+' reopens the window at 1024 wide.
    EXPECT_EQ(handlePlotKey(session, plainKey('+')), PlotStep::Stay);
    EXPECT_EQ(rig.raster->width, 1024);
    EXPECT_TRUE(samePresentedPicture(device, *rig.raster));
    EXPECT_EQ(handlePlotKey(session, plainKey(27)), PlotStep::Leave);

    // g sets the grid to 2. '-' takes the window from 1024 back to 19 (800 wide). Q draws the
    // menu. The extended 77 lowers the span end, and then the typing device sends Escape.
    TypingOverSdl typing(device, {plainKey('g'), plainKey('-'), plainKey('Q'), plainKey('S'),
                                  plainKey('O'), plainKey('O'), extendedCode(77)});
    EXPECT_TRUE(openPlotWindow(*rig.shell, *rig.sweep, *rig.fit, typing, *rig.raster));
    EXPECT_EQ(rig.shell->view.screenMode, 19);
    EXPECT_EQ(rig.shell->view.gridMode, 2);
    // The session ends with a saved overlay of the image size asserted below.
    EXPECT_EQ(rig.shell->saved.overlayState, OverlayState::saved);
    EXPECT_EQ(rig.shell->saved.savedImageSize, 480004);
}

}  // namespace sdl_smoke
