// The plot window's views: which columns each plot shows and how, the frequency
// axis and the curve-name positions, the opening of the window and the redraw
// of the current plot on the hidden page.
#include "vok/plot_window.h"

#include <algorithm>
#include <cmath>

#include "input/measurement_reader.h"
#include "model/complex.h"
#include "platform/paths.h"
#include "plot/curves.h"
#include "vok/results_file.h"

namespace {

constexpr std::uint32_t skinDepthColour = 0x3C3C, lossTangentColour = 0x3F3033;
constexpr std::uint32_t permittivityColour = 0x3F3300, conductivityColour = 0x3400;
constexpr std::uint32_t resistanceColour = 0x3A, reactanceColour = 0x263F;
constexpr std::uint32_t sRealColour = 0x20183F, sImaginaryColour = 0x20303F;
// Logical x of the plot's right edge; together with layout.plotLeft it sets how many pixels the
// frequency span is spread over in redrawPlot.
constexpr int plotRight = 631;
// Frequencies beyond this (MHz) would overflow the integer axis arithmetic; no
// probe measurement comes near it.
constexpr double axisFrequencyLimit = 1e8;

// The right column starts one element into secondWithOffset, so its first element is never read as
// curve data.
const float* secondColumn(const CurvePair& pair) {
    return &pair.secondWithOffset[1];
}

// Both impedance plots share this: componentMode 0 names the pair Resistance/Reactance, any other
// mode Magnitude/Phase. Plot kind 8 makes the component bit possible in plotContentFor, and the
// value scale is 10.
void setImpedancePair(PlotContent& content, const CurvePair& pair, int componentMode) {
    content.leftColumn = pair.first;
    content.rightColumn = secondColumn(pair);
    content.leftName = componentMode == 0 ? "Resistance" : "Impedance Magnitude";
    content.rightName = componentMode == 0 ? "Reactance" : "Impedance Phase";
    content.leftColour = resistanceColour;
    content.rightColour = reactanceColour;
    content.valueScale = 10;
    content.plotKind = 8;
}

// The parameter carries its trailing space, so "S11 " gives "S11 Real" or "S11 Magnitude". The
// plot kind is 4 × plotIndex, so plots 3 to 6 give kinds 12 to 24. The value scale is 1000.
void setScatteringPair(PlotContent& content, const CurvePair& pair, std::string_view parameter,
                       int componentMode, int plotIndex) {
    content.leftColumn = pair.first;
    content.rightColumn = secondColumn(pair);
    content.leftName = std::string(parameter) + (componentMode == 0 ? "Real" : "Magnitude");
    content.rightName = std::string(parameter) + (componentMode == 0 ? "Imaginary" : "Phase");
    content.leftColour = sRealColour;
    content.rightColour = sImaginaryColour;
    content.valueScale = 1000;
    content.plotKind = 4 * plotIndex;
}

float axisFrequency(double frequencyMhz) {
    // NaN is the only value unequal to itself; it maps to 0. Anything else is clamped, e.g. 2e8
    // MHz becomes 1e8.
    if (!(frequencyMhz == frequencyMhz)) return 0;  // NaN
    return static_cast<float>(std::clamp(frequencyMhz, -axisFrequencyLimit, axisFrequencyLimit));
}

// Keeps the view inside the loaded data: a reload may have brought fewer points
// or plots than the view was made for.
void clampView(PlotView& view, const Sweep& sweep) {
    // An out-of-range plot falls back to plot 0, which plotContentFor draws as skin depth and loss
    // tangent.
    if (view.plotIndex < 0 || view.plotIndex > sweep.lastPlot) view.plotIndex = 0;
    // With no points there is no valid span, so the old one is left as it is.
    if (sweep.lastIndex < 0) return;
    // Any broken span is replaced by the whole sweep. For example, a span 40..150 after a reload
    // with lastIndex 99 becomes 0..99.
    if (view.spanEnd > sweep.lastIndex || view.spanEnd < 0 || view.spanStart < 0 ||
        view.spanStart > view.spanEnd) {
        view.spanStart = 0;
        view.spanEnd = sweep.lastIndex;
    }
}

// Built fresh for each draw from the view and the saved curves, so drawAxes and drawCurve see the
// current span, scale, grid and overlay state.
PlotFrame frameFor(const ShellState& shell) {
    const PlotView& view = shell.view;
    PlotFrame frame;
    frame.layout = plotLayoutFor(view.screenMode);
    frame.spanStart = view.spanStart;
    frame.spanEnd = view.spanEnd;
    frame.valueScale = view.valueScale;
    frame.curveSelection = view.curveSelection;
    frame.overlayState = shell.saved.overlayState;
    frame.gridMode = view.gridMode;
    frame.markQuarterWave = view.markQuarterWave;
    frame.savedValueLow = shell.saved.savedValueLow;
    frame.savedValueHigh = shell.saved.savedValueHigh;
    return frame;
}

}  // namespace

// Plot 1 and the default case keep the default value scale of 1. The default case also catches
// plot 0 and any unknown index. Plot 3 shows S11 only for Touchstone files; otherwise it shows the
// impedance of the fourth pair. With a companion in use, plot 4 shows impedance and plot 5 is
// labelled S11.
PlotContent plotContentFor(int plotIndex, int componentMode, int cmMode, const Sweep& sweep) {
    PlotContent content;
    // Only cmMode 1 or -1 uses the companion; its sign does not matter here.
    const bool companionInUse = std::abs(cmMode) == 1;
    const bool touchstone = sweep.fileVariant == FileVariant::Touchstone;
    switch (plotIndex) {
        case 1:
            content.leftColumn = sweep.permittivity;
            content.rightColumn = sweep.conductivity;
            content.leftName = "Permittivity";
            content.rightName = "Conductivity";
            content.leftColour = permittivityColour;
            content.rightColour = conductivityColour;
            content.plotKind = 4;
            break;
        case 2:
            setImpedancePair(content, sweep.plotPairs[2], componentMode);
            break;
        case 3:
            if (touchstone)
                setScatteringPair(content, sweep.plotPairs[3], "S11 ", componentMode, 3);
            else
                setImpedancePair(content, sweep.plotPairs[4], componentMode);
            break;
        case 4:
            if (companionInUse)
                setImpedancePair(content, sweep.plotPairs[4], componentMode);
            else
                setScatteringPair(content, sweep.plotPairs[4], "S21 ", componentMode, 4);
            break;
        case 5:
            setScatteringPair(content, sweep.plotPairs[5], companionInUse ? "S11 " : "S12 ",
                              componentMode, 5);
            break;
        case 6:
            setScatteringPair(content, sweep.plotPairs[6], "S22 ", componentMode, 6);
            break;
        default:
            content.leftColumn = sweep.skinDepth;
            content.rightColumn = sweep.lossTangent;
            content.leftName = "Skin Depth";
            content.rightName = "Loss Tangent";
            content.leftColour = skinDepthColour;
            content.rightColour = lossTangentColour;
            content.plotKind = 0;
            break;
    }
    // The component bit is set only for kinds 8 and up (impedance and S-parameters), never for
    // kinds 0 and 4, even when componentMode is set.
    content.componentBit = componentMode != 0 && content.plotKind >= 8;  // a complex quantity
    return content;
}

int plotCodeFor(int screenMode, const PlotContent& content, int curveSelection) {
    // Example: screen mode 20, a magnitude/phase S21 plot (kind 16) and both curves (3) give 1280
    // + 32 + 16 + 3 = 1331.
    return screenMode * 64 + (content.componentBit ? 32 : 0) + content.plotKind + curveSelection;
}

std::string glyphText(std::string_view utf8) {
    std::string out;
    // Each step writes one byte and consumes at least one, so the output is never longer than the
    // input.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Lead bytes announce 2, 3 or 4 byte sequences. 0xC0, 0xC1, bytes from 0xF5 up, ASCII and
        // stray continuation bytes all count as length 1.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 1;
        std::size_t continuation = 1;
        // Counts the continuation bytes that really follow, stopping at the end of the string.
        while (continuation < length && i + continuation < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + continuation]) & 0xC0) == 0x80)
            ++continuation;
        // Only a complete sequence collapses to byte 128. For example, C3 A9 becomes one box. A C3
        // followed by "a" copies C3 alone and moves on by one byte, so "a" and any stray
        // continuation bytes are handled on their own.
        if (length > 1 && continuation == length) {
            out += '\x80';
            i += length;
        } else {
            out += utf8[i++];
        }
    }
    return out;
}

std::string plotDisplayName(const LoadSettings& load, int plotIndex, const Sweep& sweep) {
    // The name switches to the companion file from plot 3 on, or from plot 4 for Touchstone files,
    // where plot 3 shows the measurement's own S11. For example, cmMode -1 on a Touchstone file
    // names the measurement on plot 3 and the companion on plot 4.
    const int firstCompanionPlot = 3 + (sweep.fileVariant == FileVariant::Touchstone ? 1 : 0);
    if (std::abs(load.cmMode) == 1 && plotIndex >= firstCompanionPlot)
        return std::string(fileNamePart(load.companionPath));
    return std::string(fileNamePart(load.measurementPath));
}

std::string plotWindowTitle(const ShellState& shell) {
    std::string title = shell.baseTitle;
    const ProbeGeometry& geometry = shell.load.geometry;
    // A positive cmMode takes precedence: its note replaces the trims even when showTrims is set.
    // Zero and negative modes may show the trims.
    if (shell.load.cmMode > 0) {
        title += std::string(20, ' ') + "CM suppression disabled";
    } else if (shell.view.showTrims) {
        title += std::string(32, ' ') + std::to_string(int{geometry.cmGainStep}) + ' ' +
                 std::to_string(int{geometry.cmPhaseStep}) + ' ' +
                 formatResultNumber(geometry.shuntCapacitance);
    }
    return title;
}

AxisScale frequencyAxisFor(double startMhz, double endMhz) {
    float lo = axisFrequency(startMhz), hi = axisFrequency(endMhz);
    if (lo > hi) std::swap(lo, hi);
    // Only whole-number equal ends are widened: 100 and 100 become 99..101. Equal ends such as
    // 100.5 are passed on unchanged.
    if (lo == hi && std::floor(lo) == lo) {  // round limits would coincide
        lo -= 1;
        hi += 1;
    }
    return scaleAxis(lo, hi, 12);
}

// The walk relies on increasing frequencies: it stops at the first point at or beyond 59 %.
// Indices are not cleared first, so a zone with no point keeps the earlier value until the checks
// below. Example: freqLow 0 and span 100 give zones 29 and 59. Points at 10, 20, 30, 40 and 60 MHz
// (indices 0 to 4) give a left index of 1 and a right index of -3.
void placeCurveLabels(PlotView& view, const Sweep& sweep) {
    const AxisState& axes = view.axes;
    const double leftZone = axes.freqLow + 0.29 * axes.freqSpan;
    const double rightZone = axes.freqLow + 0.59 * axes.freqSpan;
    for (int i = view.spanStart; i <= view.spanEnd; ++i) {
        const double f = sweep.frequency[i];
        if (f >= rightZone) break;
        if (f < leftZone)
            view.leftLabelIndex = i;
        else
            view.rightLabelIndex = -i;
    }
    // A kept index from another span would put the name off the curve; the
    // right name needs a negative index to keep the right curve's colours.
    if (view.leftLabelIndex < view.spanStart || view.leftLabelIndex > view.spanEnd)
        view.leftLabelIndex = view.spanStart;
    const int right = -view.rightLabelIndex;
    // Index 0 cannot be written as a negative number, so a right index of 0 counts as unset too.
    if (right <= 0 || right < view.spanStart || right > view.spanEnd) {
        // The middle of the span, but never below 1. For a span of 0..0 the middle is 1, which is
        // past the end, so -0 is used.
        const int middle = std::max(1, (view.spanStart + view.spanEnd + 1) / 2);
        view.rightLabelIndex = middle <= view.spanEnd ? -middle : -view.spanEnd;
    }
}

int normalScreenMode(int screenMode) {
    switch (screenMode) {
        case 16:
        case 12:
        case 19:
        case 20:
            return screenMode;
        default:
            return 20;
    }
}

void reloadMeasurement(PlotSession& session) {
    // Loads into the session's sweep and fit from the shell's load settings; nothing is redrawn
    // here.
    loadMeasurement(session.shell.load, session.sweep, session.fit);
}

// dx and dy move the stored window position; 0, 0 keeps it. The view's mode and position change
// only after the device opens, so a failed open leaves the view as it was.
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

    Raster& raster = session.raster;
    openRaster(raster, layout.width, layout.height);
    // Drawing goes to page 0 while page 1 is shown; redrawPlot flips them after each drawing.
    raster.drawPage = 0;
    raster.shownPage = 1;
    setPaletteEntry(raster, fineGridEntry, fineGridColour);
    setPaletteEntry(raster, zeroLineEntry, zeroLineColour);

    // A non-zero loadOrigin resets the plot, both curves (bits 2 and 1), the whole span and the
    // quarter-wave mark. It is then cleared, so later openings keep the view.
    if (shell.load.loadOrigin != 0) {  // first opening since the program started
        shell.load.loadOrigin = 0;
        view.markQuarterWave = 0;
        view.plotIndex = 1;
        view.curveSelection = 3;
        view.spanStart = 0;
        view.spanEnd = session.sweep.lastIndex;
    }
    view.lastWheel = 0;  // the window starts its wheel position afresh
    if (fromPanel) view.showTrims = false;
    // Button states from before the opening do not count as held.
    session.leftWasDown = session.rightWasDown = false;
    redrawPlot(session, true);
    return true;
}

bool openPlotWindow(ShellState& shell, Sweep& sweep, FitState& fit, PlotDevice& device,
                    Raster& raster) {
    // The session only refers to the caller's objects. The call returns false only when the device
    // does not open; otherwise it returns after the plot loop ends.
    PlotSession session{shell, sweep, fit, device, raster};
    if (!openPlotDevice(session, 0, 0, true)) return false;
    runPlotLoop(session);
    return true;
}

void redrawPlot(PlotSession& session, bool reset) {
    ShellState& shell = session.shell;
    PlotView& view = shell.view;
    SavedCurves& saved = shell.saved;
    const Sweep& sweep = session.sweep;
    Raster& raster = session.raster;

    // A reset drops an overlay (state 2 and up) back to 1, so the draw that follows is never
    // overlaid.
    if (reset) {
        view.valueTracker = ValueTracker{};
        if (saved.overlayState >= 2) saved.overlayState = 1;
    }
    // Must come before the span indexes sweep.frequency below.
    clampView(view, sweep);
    const bool hasData = sweep.lastIndex >= 0;
    const bool overlaid = saved.overlayState >= 2;

    // With no data and no overlay both ends stay 0, which frequencyAxisFor widens to -1..1.
    double startMhz = 0, endMhz = 0;
    // The drawing page is not cleared when overlaid, so a snapshot already laid on it stays under
    // the new curves.
    if (overlaid) {
        view.windowTitle = shell.baseTitle;
        startMhz = saved.savedStartFrequency;
        endMhz = saved.savedEndFrequency;
    } else {
        view.windowTitle = plotWindowTitle(shell);
        clearPage(raster, raster.drawPage);
        if (hasData) {
            startMhz = sweep.frequency[view.spanStart];
            endMhz = sweep.frequency[view.spanEnd];
        }
    }
    session.device.setTitle(view.windowTitle);

    const AxisScale frequencyAxis = frequencyAxisFor(startMhz, endMhz);
    view.axes.freqStep = frequencyAxis.step;
    view.axes.freqLow = frequencyAxis.low;
    view.axes.freqHigh = frequencyAxis.high;
    view.axes.freqSpan = frequencyAxis.span;
    // The labels are placed after the frequency axis, since their zones are fractions of the new
    // axis.
    if (hasData) placeCurveLabels(view, sweep);

    const PlotContent content =
        plotContentFor(view.plotIndex, shell.load.componentMode, shell.load.cmMode, sweep);
    // Stored before frameFor copies it into the frame.
    view.valueScale = content.valueScale;
    view.plotCode = plotCodeFor(view.screenMode, content, view.curveSelection);
    view.displayName = plotDisplayName(shell.load, view.plotIndex, sweep);

    const PlotLayout layout = plotLayoutFor(view.screenMode);
    const std::string drawnName = glyphText(view.displayName);
    // The name is right-aligned after glyph conversion, so a multibyte character takes one width.
    // For example, 10 glyphs of width 8 ending at 600 start at 520.
    const float nameX =
        layout.nameRight - static_cast<float>(drawnName.size()) * layout.charWidth;
    // Pixels per MHz. For example, with plotLeft at 31 and a 300 MHz span, 600 / 300 gives 2.
    view.axes.xScale =
        static_cast<float>(plotRight - layout.plotLeft) / static_cast<float>(view.axes.freqSpan);

    if (hasData) {
        const PlotFrame frame = frameFor(shell);
        drawAxes(frame, content.leftColumn, content.rightColumn, view.valueTracker, view.axes,
                 raster);
        // Plots 0 and 1 show the fit's results: dotted where no soil fits.
        const bool fitResults = view.plotIndex <= 1;
        if (view.curveSelection & 2)
            drawCurve(frame, view.axes, sweep, content.leftColumn, content.leftColour,
                      view.leftLabelIndex, content.leftName, raster, fitResults);
        if (view.curveSelection & 1)
            drawCurve(frame, view.axes, sweep, content.rightColumn, content.rightColour,
                      view.rightLabelIndex, content.rightName, raster, fitResults);
    }
    // The entry is set again on every draw, so the name gets fileNameColour even if the entry was
    // changed since.
    if (!overlaid) {
        setPaletteEntry(raster, fileNameEntry, fileNameColour);
        drawText(raster, nameX, fileNameY, drawnName, fileNameEntry);
    }
    // The flip makes the page just drawn the shown one before the device presents the raster.
    flipPages(raster);
    session.device.present(raster);
}
