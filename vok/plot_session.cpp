// The plot session: a thin waiting loop that polls the window and hands each
// mouse reading and key to a step that changes the view, has the plot view
// draw it and shows the result. The wheel pages through the plots, the buttons
// pick the curves, single keys switch the common-mode suppression, the display
// and the grid, resize the window, narrow the frequency span, trim the
// suppression, save, recall and overlay curves and write a picture.
#include "vok/plot_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/file_name.h"
#include "input/measurement_reader.h"
#include "model/complex.h"
#include "platform/picture_file.h"
#include "vok/picture_export.h"
#include "vok/plot_view.h"
#include "vok/saved_curves.h"

namespace vok {

namespace {

// How long a picture notice stays in the window title before restoreTitleAfterNotice puts the
// window's own title back.
constexpr auto titleNoticeTime = std::chrono::seconds(2);

// Hands the freshly drawn plot to the window with its title.
void showPlot(PlotSession& session) {
    // The title comes from view.windowTitle, which drawPlot refreshes on every redraw, so it
    // always belongs to the page being presented.
    session.device.setTitle(session.shell.view.windowTitle);
    session.device.present(session.raster);
}

// Screen mode steps of + and -, with the move that keeps the window centred
// (half its growth, in pixels).
struct ResizeMove {
    // from and to are ScreenMode values; dx and dy are added to the tracked window position when
    // the window opens again in the new mode.
    int from, to, dx, dy;
};
// Short aliases so the move tables below fit on a line.
constexpr int mode512 = ScreenMode::size512x384, mode640 = ScreenMode::size640x480,
              mode800 = ScreenMode::size800x600, mode1024 = ScreenMode::size1024x768;
// Each row applies only in its from mode, and no row starts at 1024x768, so + does nothing at the
// largest size. Worked example: 512x384 to 640x480 grows 128 by 96 pixels, and moving by -64, -48
// keeps the centre still.
constexpr ResizeMove growMoves[] = {
    {mode512, mode640, -64, -48}, {mode640, mode800, -80, -60}, {mode800, mode1024, -112, -84}};
// The mirror of growMoves, with the offsets negated; no row starts at 512x384, so - does nothing
// at the smallest size.
constexpr ResizeMove shrinkMoves[] = {
    {mode1024, mode800, 112, 84}, {mode800, mode640, 80, 60}, {mode640, mode512, 64, 48}};

// Drops any queued keys and closes the window; the Leave result makes runPlotLoop return.
PlotStep leave(PlotSession& session) {
    session.device.discardKeys();
    session.device.close();
    return PlotStep::Leave;
}

// Finds the one row whose from mode is the current mode. The device is closed before it opens
// again, and view.screenMode must be set first because openPlotDevice reads it. If opening fails,
// the old mode is put back and the session ends with the window closed. No matching row leaves the
// window untouched.
template <std::size_t N>
PlotStep resize(PlotSession& session, const ResizeMove (&moves)[N]) {
    PlotView& view = session.shell.view;
    for (const ResizeMove& move : moves) {
        if (view.screenMode != move.from) continue;
        session.device.close();
        view.screenMode = static_cast<std::int8_t>(move.to);
        // fromPanel is false, so openPlotView keeps showTrims and the trims stay in the title
        // after a resize.
        if (openPlotDevice(session, move.dx, move.dy, false)) return PlotStep::Stay;
        view.screenMode = static_cast<std::int8_t>(move.from);
        return PlotStep::Leave;  // the window is gone; back to the panel
    }
    return PlotStep::Stay;
}

// Cycles the component mode through 0, 1, 2 and back to 0. Value 2 is skipped when only the left
// curve is shown or the plot's phaseWraps entry is zero. Worked example: mode 1 with the left
// curve alone gives next 2, which is replaced by 0. The measurement is read again because the mode
// changes the conversion, and the redraw resets the value axis.
void nextComponentMode(PlotSession& session) {
    PlotView& view = session.shell.view;
    ComponentMode& componentMode = session.shell.load.componentMode;
    // The plot index is clamped to the range phaseWraps is indexed by.
    const int plot = std::clamp(view.plotIndex, 0, lastPairPlot);
    int next = static_cast<int>(componentMode) + 1;
    if (next >= 3 || (next == 2 && (view.curveSelection == CurveSelection::left ||
                                    session.sweep.phaseWraps[plot] == 0)))
        next = 0;
    componentMode = static_cast<ComponentMode>(next);
    reloadMeasurement(session);
    redrawPlot(session, true);
}

// Common-mode gain and phase trims and the shunt capacitance (pF), by digit.
void applyTrim(ProbeGeometry& geometry, int digit) {
    switch (digit) {
        case 1:
            if (geometry.cmGainStep != -128) --geometry.cmGainStep;
            break;
        case 2:
            if (geometry.cmGainStep != 127) ++geometry.cmGainStep;
            break;
        case 3:
            if (geometry.cmPhaseStep != -128) --geometry.cmPhaseStep;
            break;
        case 4:
            if (geometry.cmPhaseStep != 127) ++geometry.cmPhaseStep;
            break;
        case 5:
            // The value is scaled to tenths, stepped and rounded, so an off-grid value snaps to
            // the grid. Worked example: 2.34 gives 23.4 - 1 = 22.4, which rounds to 22 and yields
            // 2.2. The 99.85 bounds stop the value at about ±99.9.
            if (geometry.shuntCapacitance > -99.85f)
                geometry.shuntCapacitance =
                    static_cast<float>(roundToInt(geometry.shuntCapacitance * 10.0 - 1) * 0.1);
            break;
        case 6:
            if (geometry.shuntCapacitance < 99.85f)
                geometry.shuntCapacitance =
                    static_cast<float>(roundToInt(geometry.shuntCapacitance * 10.0 + 1) * 0.1);
            break;
        default:
            break;
    }
}

}  // namespace

// Refills the sweep and the fit from the load settings. It is needed after any change to cmMode,
// componentMode or the geometry trims.
void reloadMeasurement(PlotSession& session) {
    loadMeasurement(session.shell.load, session.sweep, session.fit);
}

// drawPlot draws on the hidden page and flips it, so showPlot then presents the new picture.
void redrawPlot(PlotSession& session, bool reset) {
    drawPlot(session.shell, session.sweep, session.raster, reset);
    showPlot(session);
}

// The mode is normalised before the layout is chosen, so an unknown mode opens at 1024x768. The
// tracked position moves only when an offset is given. If the device cannot open, the view is left
// as it was.
bool openPlotDevice(PlotSession& session, int dx, int dy, bool fromPanel) {
    ShellState& shell = session.shell;
    PlotView& view = shell.view;
    const int screenMode = normalScreenMode(view.screenMode);
    const PlotLayout layout = plotLayoutFor(screenMode);
    std::int32_t position = view.plotWindowPosition;
    if (dx != 0 || dy != 0) {
        int x = 0, y = 0;
        unpackWindowPosition(position, x, y);
        position = packWindowPosition(x + dx, y + dy);
    }
    if (!session.device.open(layout.width, layout.height, position)) return false;
    view.screenMode = static_cast<std::int8_t>(screenMode);
    view.plotWindowPosition = position;

    // The new window starts with no remembered mouse buttons.
    session.leftWasDown = session.rightWasDown = false;
    openPlotView(shell, session.sweep, session.raster, fromPanel);
    showPlot(session);
    return true;
}

// Builds a session over the caller's objects, opens the window at the tracked position as a fresh
// opening from the panel, and returns only after the input loop has ended.
bool openPlotWindow(ShellState& shell, Sweep& sweep, FitState& fit, PlotDevice& device,
                    Raster& raster) {
    PlotSession session{shell, sweep, fit, device, raster};
    if (!openPlotDevice(session, 0, 0, true)) return false;
    runPlotLoop(session);
    return true;
}

// Rounds the start frequency up to the next multiple of the step from roundFrequencyStep and
// returns the first point at or above it. The search stops at spanEnd - 1, so at least two points
// stay in the span. Worked example: with f = 13.2 and a step of 5, next is (2 + 1) * 5 = 15. With
// f = 15, next is 20, a whole step further.
int raisedSpanStart(const Sweep& sweep, int spanStart, int spanEnd) {
    const double f = sweep.frequency[spanStart];
    const int step = roundFrequencyStep(f);
    const double next = (std::floor(static_cast<float>(f / step)) + 1) * static_cast<float>(step);
    for (int i = spanStart; i <= spanEnd - 1; ++i)
        if (sweep.frequency[i] >= next) return i;
    return spanStart;
}

// Rounds the end frequency down to the previous multiple of the step and searches downward, no
// lower than spanStart + 1. Worked example: with f = 13.2 and a step of 5, previous is (3 - 1) * 5
// = 10. With f = 15 exactly, previous is also 10, one whole step lower.
int loweredSpanEnd(const Sweep& sweep, int spanStart, int spanEnd) {
    const double f = sweep.frequency[spanEnd];
    const int step = roundFrequencyStep(f);
    const double previous =
        (std::ceil(static_cast<float>(f / step)) - 1) * static_cast<float>(step);
    for (int i = spanEnd; i >= spanStart + 1; --i)
        if (sweep.frequency[i] <= previous) return i;
    return spanEnd;
}

// The menu is drawn over the shown page and presented without a flip, so the next redraw covers
// it.
void showPlotMenu(PlotSession& session) {
    drawPlotMenu(session.shell, session.sweep, session.raster);
    session.device.present(session.raster);
}

// Nothing is presented when the measurement file cannot be opened.
void showFileComments(PlotSession& session) {
    if (drawFileComments(session.shell, session.sweep, session.raster))
        session.device.present(session.raster);
}

// Snapshots the shown page. A size of 0 means nothing was captured, and any earlier snapshot and
// state stay as they were. The value range and the span's frequencies are kept with it because an
// overlay draws the current curves on the snapshot's axes, through drawPlot and frameFor. Without
// data the frequencies are stored as 0.
void saveCurves(PlotSession& session) {
    SavedCurves& saved = session.shell.saved;
    const PlotView& view = session.shell.view;
    const Sweep& sweep = session.sweep;
    const int size = captureSnapshot(saved, session.raster);
    if (size == 0) return;

    saved.savedValueLow = view.axes.rangeLow;
    saved.savedValueHigh = view.axes.rangeHigh;
    const bool hasData = sweep.lastIndex >= 0;
    saved.savedStartFrequency = hasData ? static_cast<float>(sweep.frequency[view.spanStart]) : 0;
    saved.savedEndFrequency = hasData ? static_cast<float>(sweep.frequency[view.spanEnd]) : 0;
    saved.savedPlotCode = view.plotCode;
    saved.savedFileName = view.displayName;
    saved.savedTitle = view.windowTitle;
    saved.savedImageSize = size;
    saved.overlayState = OverlayState::saved;
    // Presenting shows the dimmed file-name colour that captureSnapshot set.
    session.device.present(session.raster);
}

// A toggle. From the recalled state it goes back to saved and redraws the live plot. Recalling is
// allowed only from the saved state and when canRecallSnapshot accepts the two plot codes. The
// snapshot's title replaces the window title, and restoreTitleAfterNotice keeps it while the
// snapshot is shown.
void recallCurves(PlotSession& session) {
    SavedCurves& saved = session.shell.saved;
    if (saved.overlayState == OverlayState::recalled) {  // leave the recalled snapshot
        saved.overlayState = OverlayState::saved;
        redrawPlot(session, false);
        return;
    }
    if (saved.overlayState != OverlayState::saved ||
        !canRecallSnapshot(session.shell.view.plotCode, saved.savedPlotCode))
        return;
    // drawRecalledSnapshot flips the pages itself, so only presenting is left.
    if (!drawRecalledSnapshot(saved, session.raster)) return;
    session.device.setTitle(saved.savedTitle);
    saved.overlayState = OverlayState::recalled;
    session.device.present(session.raster);
}

// A toggle like recallCurves. From the overlaid state it goes back to saved. Otherwise the
// snapshot is laid down as the base, and the plot is redrawn without reset: a reset would drop the
// overlay state, and drawPlot would then clear the page instead of drawing the curves over the
// snapshot on its saved axes.
void overlayCurves(PlotSession& session) {
    SavedCurves& saved = session.shell.saved;
    const PlotView& view = session.shell.view;
    if (saved.overlayState == OverlayState::overlaid) {  // leave the overlay
        saved.overlayState = OverlayState::saved;
        redrawPlot(session, false);
        return;
    }
    if (saved.overlayState != OverlayState::saved ||
        !canOverlaySnapshot(view.plotCode, saved.savedPlotCode))
        return;
    if (!drawOverlayBase(session.shell, session.raster)) return;
    saved.overlayState = OverlayState::overlaid;
    redrawPlot(session, false);
}

// Writes the shown page, so a recalled snapshot or an overlay is written as seen. The title shows
// the file name with " written", or the error text, until titleNoticeEnd. The plot itself is not
// redrawn.
void writeViewPicture(PlotSession& session) {
    const ShellState& shell = session.shell;
    const std::string path = viewPicturePath(shell.load.measurementPath, shell.view.plotIndex);
    std::string error;
    const std::string notice =
        savePictureFile(session.raster, session.raster.shownPage, path, error)
            ? std::string(fileNamePart(path)) + " written"
            : error;
    session.device.setTitle(shell.baseTitle + "   " + notice);
    session.titleNoticeEnd = std::chrono::steady_clock::now() + titleNoticeTime;
    session.titleNoticeShown = true;
}

// Does nothing until the notice time has passed. It then restores the snapshot's title while a
// recall is shown, and the view's title otherwise.
void restoreTitleAfterNotice(PlotSession& session, std::chrono::steady_clock::time_point now) {
    if (!session.titleNoticeShown || now < session.titleNoticeEnd) return;
    session.titleNoticeShown = false;
    const ShellState& shell = session.shell;
    session.device.setTitle(shell.saved.overlayState == OverlayState::recalled
                                ? shell.saved.savedTitle
                                : shell.view.windowTitle);
}

// Invalid readings change nothing, not even the remembered buttons. A press counts only when the
// button was up at the last reading. The wheel has priority: any change of its value pages exactly
// one plot, whatever the amount, and both curves are shown again. A click toggles between its own
// curve alone and both curves.
bool handlePlotMouse(PlotSession& session, const PlotMouse& mouse) {
    if (!mouse.valid) return false;
    PlotView& view = session.shell.view;
    const bool leftPressed = mouse.left && !session.leftWasDown;
    const bool rightPressed = mouse.right && !session.rightWasDown;
    session.leftWasDown = mouse.left;
    session.rightWasDown = mouse.right;
    // Clamped to 0 so that paging with no plots stays on plot 0.
    const int lastPlot = std::max(0, session.sweep.lastPlot);

    if (mouse.wheel != view.lastWheel) {
        if (mouse.wheel > view.lastWheel)
            view.plotIndex = view.plotIndex <= 0 ? lastPlot : view.plotIndex - 1;
        else
            view.plotIndex = view.plotIndex >= lastPlot ? 0 : view.plotIndex + 1;
        view.curveSelection = CurveSelection::both;
        view.lastWheel = mouse.wheel;
    } else if (leftPressed) {
        view.curveSelection = view.curveSelection == CurveSelection::left ? CurveSelection::both
                                                                          : CurveSelection::left;
    } else if (rightPressed) {
        view.curveSelection = view.curveSelection == CurveSelection::right ? CurveSelection::both
                                                                           : CurveSelection::right;
    } else {
        return false;
    }
    redrawPlot(session, true);
    return true;
}

// Letters are folded to upper case, so either case works. e is nonzero only for extended keys.
// While a saved picture is on screen, live is false and keys that would redraw the live plot are
// ignored; Escape, resize, R, O and P still work.
PlotStep handlePlotKey(PlotSession& session, PlotKey key) {
    ShellState& shell = session.shell;
    PlotView& view = shell.view;
    const int k = (key.key >= 'a' && key.key <= 'z') ? key.key - 'a' + 'A' : key.key;
    const int e = key.key == PlotKeyCode::extended ? key.extended : 0;
    const bool live = !savedPictureShown(shell.saved.overlayState);  // no snapshot on screen

    if (k == PlotKeyCode::escape || e == ExtendedKeyCode::windowClose) return leave(session);
    switch (k) {
        case '+':
            return resize(session, growMoves);
        case '-':
            return resize(session, shrinkMoves);
        case 'C':
            // Has no effect when the measurement has no common-mode mode to switch.
            if (live && shell.load.cmMode != CmMode::None) {
                shell.load.cmMode = switchedCmMode(shell.load.cmMode);
                reloadMeasurement(session);
                redrawPlot(session, false);
            }
            return PlotStep::Stay;
        case 'D':
            if (live) {
                // Bitwise not flips the byte between 0 and 255, which is its own inverse.
                view.markQuarterWave = static_cast<std::uint8_t>(~view.markQuarterWave);
                redrawPlot(session, false);
            }
            return PlotStep::Stay;
        case 'F':
            if (live) showFileComments(session);
            return PlotStep::Stay;
        case 'G':
            if (live) {
                // Cycles none, halves, fifths and back to none.
                view.gridMode = view.gridMode == GridMode::none     ? GridMode::halves
                                : view.gridMode == GridMode::halves ? GridMode::fifths
                                                                    : GridMode::none;
                redrawPlot(session, false);
            }
            return PlotStep::Stay;
        case 'M':
            // Only plot indexes 2 and up show complex pairs whose component mode can change.
            if (live && view.plotIndex >= 2) nextComponentMode(session);
            return PlotStep::Stay;
        case 'R':
            recallCurves(session);
            return PlotStep::Stay;
        case 'O':
            overlayCurves(session);
            return PlotStep::Stay;
        case 'S':
            if (live) saveCurves(session);
            return PlotStep::Stay;
        case 'P':
            writeViewPicture(session);
            return PlotStep::Stay;
        default:
            break;
    }

    const int lastIndex = session.sweep.lastIndex;
    // Home and keypad 5 bring the whole span back.
    const bool wholeSpan = e == ExtendedKeyCode::keypadFive || e == ExtendedKeyCode::home;
    // Both arrows narrow the span: left raises its start and right lowers its end. They are
    // ignored while a snapshot is shown or when there is no data.
    if (e == ExtendedKeyCode::left || wholeSpan || e == ExtendedKeyCode::right) {
        if (!live || lastIndex < 0) return PlotStep::Stay;
        if (wholeSpan) {
            view.spanStart = 0;
            view.spanEnd = lastIndex;
            redrawPlot(session, true);
            return PlotStep::Stay;
        }
        // The span end that moves, and where it goes.
        int& moving = e == ExtendedKeyCode::left ? view.spanStart : view.spanEnd;
        const int moved = e == ExtendedKeyCode::left
                              ? raisedSpanStart(session.sweep, view.spanStart, view.spanEnd)
                              : loweredSpanEnd(session.sweep, view.spanStart, view.spanEnd);
        if (moved != moving) {
            moving = moved;
            redrawPlot(session, true);
        }
        return PlotStep::Stay;
    }

    // Trims apply only in CompanionSuppressed mode. showTrims makes plotWindowTitle list the new
    // trim values after the reload.
    if (k >= '1' && k <= '6') {
        if (shell.load.cmMode == CmMode::CompanionSuppressed && live) {
            applyTrim(shell.load.geometry, k - '0');
            reloadMeasurement(session);
            view.showTrims = true;
            redrawPlot(session, false);
        }
        return PlotStep::Stay;
    }

    // Any key not handled above shows the key menu.
    showPlotMenu(session);
    return PlotStep::Stay;
}

// Each turn points drawing at the page that is not shown and records the window position so a
// reopened window returns there. It then waits 1 ms and serves the title timer, the mouse and at
// most one key. Queued keys are dropped after each key, so a held key does not pile up steps. A
// Leave step returns with the window already closed by leave or resize.
void runPlotLoop(PlotSession& session) {
    for (;;) {
        Raster& raster = session.raster;
        raster.drawPage = 1 - raster.shownPage;
        session.shell.view.plotWindowPosition = session.device.position();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        restoreTitleAfterNotice(session, std::chrono::steady_clock::now());
        handlePlotMouse(session, session.device.readMouse());
        const PlotKey key = session.device.pollKey();
        if (key.key == PlotKeyCode::none) continue;
        session.device.discardKeys();  // held keys do not queue up
        if (handlePlotKey(session, key) == PlotStep::Leave) return;
    }
}

}  // namespace vok
