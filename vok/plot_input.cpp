// The plot window's input: a thin waiting loop that polls the window and hands
// each mouse reading and key to a step that changes the view and redraws. The
// wheel pages through the plots, the buttons pick the curves, single keys
// switch the common-mode suppression, the display and the grid, resize the
// window, narrow the frequency span and trim the suppression.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "model/complex.h"
#include "vok/picture_export.h"
#include "vok/plot_window.h"

namespace {

constexpr int escapeKey = 27;
// A key code of 255 means the real key is in PlotKey::extended; the arrow, keypad-5 and close
// codes below are compared only with that code.
constexpr int extendedKey = 255;
constexpr int leftArrow = 75, keypadFive = 76, rightArrow = 77, windowClose = 107;
constexpr int textColour = 7, textBackground = 0;
constexpr int menuFirstRow = 2;
// A comment line longer than this is listed by its beginning: no window shows more.
constexpr std::size_t commentKeep = 1024;

// Screen mode steps of + and -, with the move that keeps the window centred
// (half its growth, in pixels).
struct ResizeMove {
    // from and to are screen modes; dx and dy shift the window's position when it is reopened.
    int from, to, dx, dy;
};
// Each growth moves the window up and left by half the added size: 512x384 to 640x480 adds 128 by
// 96 pixels, hence -64 and -48; mode 20 has no entry, so + at the largest size does nothing.
constexpr ResizeMove growMoves[] = {{16, 12, -64, -48}, {12, 19, -80, -60}, {19, 20, -112, -84}};
// The reverse steps with opposite moves; mode 16 has no entry, so - at the smallest size does
// nothing.
constexpr ResizeMove shrinkMoves[] = {{20, 19, 112, 84}, {19, 12, 80, 60}, {12, 16, 64, 48}};

PlotStep leave(PlotSession& session) {
    // Queued keys are dropped before the window closes; Leave makes runPlotLoop return.
    session.device.discardKeys();
    session.device.close();
    return PlotStep::Leave;
}

// Only the entry whose from matches the current mode acts, closing the device before reopening it;
// a mode in neither table leaves the window as it is.
template <std::size_t N>
PlotStep resize(PlotSession& session, const ResizeMove (&moves)[N]) {
    PlotView& view = session.shell.view;
    for (const ResizeMove& move : moves) {
        if (view.screenMode != move.from) continue;
        session.device.close();
        view.screenMode = static_cast<std::int8_t>(move.to);
        if (openPlotDevice(session, move.dx, move.dy, false)) return PlotStep::Stay;
        // When the new window cannot open, the old mode is put back so the shell keeps the size
        // last shown; the device is already closed, so the plot is left.
        view.screenMode = static_cast<std::int8_t>(move.from);
        return PlotStep::Leave;  // the window is gone; back to the panel
    }
    return PlotStep::Stay;
}

void nextComponentMode(PlotSession& session) {
    PlotView& view = session.shell.view;
    ComponentMode& componentMode = session.shell.load.componentMode;
    // phaseWraps is indexed by plot, so the index is held to 0..lastPairPlot.
    const int plot = std::clamp(view.plotIndex, 0, lastPairPlot);
    int next = static_cast<int>(componentMode) + 1;
    // Modes go 0, 1, 2 and back to 0; 2 is skipped to 0 when the curve selection is 2 or the
    // plot's phaseWraps entry is 0.
    if (next >= 3 ||
        (next == 2 && (view.curveSelection == 2 || session.sweep.phaseWraps[plot] == 0)))
        next = 0;
    componentMode = static_cast<ComponentMode>(next);
    reloadMeasurement(session);
    redrawPlot(session, true);
}

// Common-mode gain and phase trims and the shunt capacitance (pF), by digit.
void applyTrim(ProbeGeometry& geometry, int digit) {
    // Digits 1 to 4 step the gain or phase by one and stop at -128 and 127; other digits change
    // nothing.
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
            // Digits 5 and 6 step by 0.1 pF through whole tenths, so float error does not build
            // up: 2.3 becomes roundToInt(22) * 0.1 = 2.2; the bounds stop the value at -99.9 and
            // 99.9.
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

// One text line of at most commentKeep characters kept; `length` is the whole
// line's length without its line end.
bool readCommentLine(std::FILE* in, std::string& line, std::size_t& length) {
    line.clear();
    length = 0;
    // False only when the file ends before any character, so a final line end yields no extra
    // empty line.
    int c = std::getc(in);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        // Characters past commentKeep are counted in length but not stored.
        if (line.size() < commentKeep) line.push_back(static_cast<char>(c));
        ++length;
        c = std::getc(in);
    }
    // A trailing CR is dropped only when nothing was cut off; in a cut line the last kept
    // character is not the line's end.
    if (!line.empty() && line.back() == '\r' && length == line.size()) {  // CR LF line end
        line.pop_back();
        --length;
    }
    return true;
}

void drawOnShownPage(Raster& raster) {
    // runPlotLoop aims drawing at the hidden page each pass; the menu and comments go on the page
    // on screen instead, over the plot.
    raster.drawPage = raster.shownPage;
}

}  // namespace

int raisedSpanStart(const Sweep& sweep, int spanStart, int spanEnd) {
    // The start moves to the first point at or above the next whole multiple of the step: if
    // roundFrequencyStep gives 100, a start of 250 looks for 300 and one of exactly 300 looks for
    // 400. The quotient is rounded to single precision first, so one a hair below a whole number
    // floors as that number.
    const double f = sweep.frequency[spanStart];
    const int step = roundFrequencyStep(f);
    const double next = (std::floor(static_cast<float>(f / step)) + 1) * step;
    // The search stops one short of spanEnd, keeping at least two points; with no point found the
    // start stays.
    for (int i = spanStart; i <= spanEnd - 1; ++i)
        if (sweep.frequency[i] >= next) return i;
    return spanStart;
}

int loweredSpanEnd(const Sweep& sweep, int spanStart, int spanEnd) {
    const double f = sweep.frequency[spanEnd];
    const int step = roundFrequencyStep(f);
    // Mirror of raisedSpanStart: with a step of 100, an end of 250 or of 300 looks for the last
    // point at or below 200, no lower than spanStart + 1.
    const double previous = (std::ceil(static_cast<float>(f / step)) - 1) * step;
    for (int i = spanEnd; i >= spanStart + 1; --i)
        if (sweep.frequency[i] <= previous) return i;
    return spanEnd;
}

void showPlotMenu(PlotSession& session) {
    Raster& raster = session.raster;
    drawOnShownPage(raster);
    const int column = plotLayoutFor(session.shell.view.screenMode).menuColumn;
    int row = menuFirstRow;
    // The offsets make each key text end at menu column + 7: C at offset 6 plus one, Esc at offset
    // 4 plus three.
    auto line = [&](int offset, std::string_view text) {
        printAtCell(raster, row++, column + offset, text, textColour, textBackground);
    };
    const CmMode cmMode = session.shell.load.cmMode;
    // The digit keys are listed only when companionInUse holds; with no common-mode setting the C
    // line is left out.
    if (companionInUse(cmMode))
        line(0, " C123456  CM suppression ");
    else if (cmMode != CmMode::None)
        line(6, " C  CM suppression ");
    line(6, " F  File comments  ");
    line(6, " D  Dim rods > \x1d\x1e\x1f ");  // one quarter, lambda
    line(6, " M  Magnitude/phase");
    line(6, " S  Save curves    ");
    line(6, " R  Recall curves  ");
    line(6, " O  Overlay curves ");
    line(6, " G  Grid           ");
    line(6, " P  Picture (PNG)  ");
    line(4, " + -  Resize         ");
    line(4,
         " \x1b"
         "5"
         "\x1a"
         "  Frequency span ");  // left arrow, 5, right arrow
    line(4, " Esc  Exit           ");
    line(2, " Wheel  Next/last plot ");
    line(0, " L click  Left curve     ");
    line(0, " R click  Right curve    ");
    // How many points the dotted stretches of the result plots stand for.
    if (const int unfitted = unfittedPointCount(session.sweep); unfitted > 0) {
        std::string text = " ...  No soil fits: " + std::to_string(unfitted);
        // Padded or cut to 25 characters, the width of the other lines at offset 0.
        text.resize(25, ' ');
        line(0, text);
    }
    session.device.present(raster);
}

void showFileComments(PlotSession& session) {
    // stdio rather than a stream: vok --png links this file into the batch
    // converter, whose start-up must not pay for the stream library.
    std::FILE* file = std::fopen(session.shell.load.measurementPath.c_str(), "rb");
    if (file == nullptr) return;
    Raster& raster = session.raster;
    drawOnShownPage(raster);
    const PlotLayout layout = plotLayoutFor(session.shell.view.screenMode);
    const int lastRow = raster.height / glyphHeight;
    const int width = session.sweep.commentWidth;
    int row = layout.commentRow;
    std::string line, text;
    std::size_t length = 0;
    // Only lines starting with '!' take a row; printing stops at the raster's last text row or the
    // end of the file, and a file that cannot be opened shows nothing.
    while (row <= lastRow && readCommentLine(file, line, length)) {
        if (line.empty() || line[0] != '!') continue;
        // The '!' becomes a space and padding runs to commentWidth + 1 from the full line length:
        // with a width of 40, a 30-character line gets 11 spaces, 41 in all.
        text.assign(1, ' ');
        text.append(line, 1, std::string::npos);
        const long padding = static_cast<long>(width) + 1 - static_cast<long>(length);
        if (padding > 0) text.append(static_cast<std::size_t>(padding), ' ');
        printAtCell(raster, row++, layout.commentColumn, text, textColour, textBackground);
    }
    std::fclose(file);
    session.device.present(raster);
}

bool handlePlotMouse(PlotSession& session, const PlotMouse& mouse) {
    // An invalid reading changes nothing, not even the remembered button states.
    if (!mouse.valid) return false;
    PlotView& view = session.shell.view;
    // A button counts only on the reading where it goes down, so holding it does not toggle again.
    const bool leftPressed = mouse.left && !session.leftWasDown;
    const bool rightPressed = mouse.right && !session.rightWasDown;
    session.leftWasDown = mouse.left;
    session.rightWasDown = mouse.right;
    const int lastPlot = std::max(0, session.sweep.lastPlot);

    if (mouse.wheel != view.lastWheel) {
        // The wheel wins over a left press, which wins over a right one; wheel up goes to the
        // previous plot, wrapping from 0 to lastPlot, wheel down to the next, and either resets
        // the selection to 3.
        if (mouse.wheel > view.lastWheel)
            view.plotIndex = view.plotIndex <= 0 ? lastPlot : view.plotIndex - 1;
        else
            view.plotIndex = view.plotIndex >= lastPlot ? 0 : view.plotIndex + 1;
        view.curveSelection = 3;
        view.lastWheel = mouse.wheel;
    } else if (leftPressed) {
        // A left press selects 2, or 3 when 2 is already selected; a right press does the same
        // with 1.
        view.curveSelection = view.curveSelection == 2 ? 3 : 2;
    } else if (rightPressed) {
        view.curveSelection = view.curveSelection == 1 ? 3 : 1;
    } else {
        return false;
    }
    redrawPlot(session, true);
    return true;
}

PlotStep handlePlotKey(PlotSession& session, PlotKey key) {
    ShellState& shell = session.shell;
    PlotView& view = shell.view;
    // Letters are folded to upper case; e is nonzero only for a 255 key, so ordinary keys never
    // match the arrows.
    const int k = (key.key >= 'a' && key.key <= 'z') ? key.key - 'a' + 'A' : key.key;
    const int e = key.key == extendedKey ? key.extended : 0;
    const bool live = shell.saved.overlayState <= 1;  // no snapshot on screen

    // Escape and close leave even with a snapshot on screen; R, O and P act either way, the other
    // letters only while live.
    if (k == escapeKey || e == windowClose) return leave(session);
    switch (k) {
        case '+':
            return resize(session, growMoves);
        case '-':
            return resize(session, shrinkMoves);
        case 'C':
            if (live && shell.load.cmMode != CmMode::None) {
                shell.load.cmMode = switchedCmMode(shell.load.cmMode);
                reloadMeasurement(session);
                redrawPlot(session, false);
            }
            return PlotStep::Stay;
        case 'D':
            if (live) {
                view.markQuarterWave = static_cast<std::uint8_t>(~view.markQuarterWave);
                redrawPlot(session, false);
            }
            return PlotStep::Stay;
        case 'F':
            if (live) showFileComments(session);
            return PlotStep::Stay;
        case 'G':
            if (live) {
                // Grid modes cycle 0, 2, 5; any other value goes to 0.
                view.gridMode = view.gridMode == 0 ? 2 : view.gridMode == 2 ? 5 : 0;
                redrawPlot(session, false);
            }
            return PlotStep::Stay;
        case 'M':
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
    // Keypad 5 restores the whole span; the left arrow raises the start and the right arrow lowers
    // the end, so both narrow it, and nothing redraws when the end cannot move.
    if (e == leftArrow || e == keypadFive || e == rightArrow) {
        if (!live || lastIndex < 0) return PlotStep::Stay;
        if (e == keypadFive) {
            view.spanStart = 0;
            view.spanEnd = lastIndex;
            redrawPlot(session, true);
            return PlotStep::Stay;
        }
        // The span end that moves, and where it goes.
        int& moving = e == leftArrow ? view.spanStart : view.spanEnd;
        const int moved = e == leftArrow
                              ? raisedSpanStart(session.sweep, view.spanStart, view.spanEnd)
                              : loweredSpanEnd(session.sweep, view.spanStart, view.spanEnd);
        if (moved != moving) {
            moving = moved;
            redrawPlot(session, true);
        }
        return PlotStep::Stay;
    }

    if (k >= '1' && k <= '6') {
        // Trims act only with CompanionSuppressed; the changed geometry is loaded again before the
        // redraw, with showTrims set.
        if (shell.load.cmMode == CmMode::CompanionSuppressed && live) {
            applyTrim(shell.load.geometry, k - '0');
            reloadMeasurement(session);
            view.showTrims = true;
            redrawPlot(session, false);
        }
        return PlotStep::Stay;
    }

    // Any other key shows the key menu.
    showPlotMenu(session);
    return PlotStep::Stay;
}

void runPlotLoop(PlotSession& session) {
    for (;;) {
        Raster& raster = session.raster;
        // Each pass aims drawing at the page not shown, undoing drawOnShownPage from the menu or
        // comments.
        raster.drawPage = 1 - raster.shownPage;
        session.shell.view.plotWindowPosition = session.device.position();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        restoreTitleAfterNotice(session, std::chrono::steady_clock::now());
        handlePlotMouse(session, session.device.readMouse());
        const PlotKey key = session.device.pollKey();
        // A key code of 0 means no key is waiting.
        if (key.key == 0) continue;
        session.device.discardKeys();  // held keys do not queue up
        if (handlePlotKey(session, key) == PlotStep::Leave) return;
    }
}
