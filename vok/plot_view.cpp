// The plot view: which columns each plot shows and how, the frequency axis
// and the curve-name positions, the drawing of the current plot on the hidden
// page, the key menu and the file comments over the shown page, and the saved
// curves' bitmap on the raster. Nothing here talks to a window.
#include "vok/plot_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/file_name.h"
#include "input/measurement_reader.h"
#include "model/complex.h"
#include "plot/curves.h"
#include "vok/results_file.h"
#include "vok/shell_state.h"

namespace vok {

namespace {

// Palette colours of each curve pair, handed to drawCurve as leftColour and rightColour.
constexpr std::uint32_t skinDepthColour = 0x3C3C, lossTangentColour = 0x3F3033;
constexpr std::uint32_t permittivityColour = 0x3F3300, conductivityColour = 0x3400;
constexpr std::uint32_t resistanceColour = 0x3A, reactanceColour = 0x263F;
constexpr std::uint32_t sRealColour = 0x20183F, sImaginaryColour = 0x20303F;
// Right edge of the plot area in pixels, the same in every screen mode; with layout.plotLeft it
// sets the horizontal scale.
constexpr int plotRight = 631;
// Frequencies beyond this (MHz) would overflow the integer axis arithmetic; no
// probe measurement comes near it.
constexpr double axisFrequencyLimit = 1e8;

// Starts at element 1 of secondWithOffset, so index i of the returned column reads
// secondWithOffset[i + 1].
const float* secondColumn(const CurvePair& pair) {
    return &pair.secondWithOffset[1];
}

// Names follow the component mode. plotKind 8 is what lets plotContentFor set componentBit for
// magnitude and phase.
void setImpedancePair(PlotContent& content, const CurvePair& pair, ComponentMode componentMode) {
    const bool rectangular = componentMode == ComponentMode::RealImaginary;
    content.leftColumn = pair.first;
    content.rightColumn = secondColumn(pair);
    content.leftName = rectangular ? "Resistance" : "Impedance Magnitude";
    content.rightName = rectangular ? "Reactance" : "Impedance Phase";
    content.leftColour = resistanceColour;
    content.rightColour = reactanceColour;
    content.valueScale = 10;
    content.plotKind = 8;
}

// parameter carries its own trailing space, as in "S11 Real". plotKind is 4 times the plot index,
// so plot 5 gives 20; the kind always stays at 8 or above, so componentBit can apply.
void setScatteringPair(PlotContent& content, const CurvePair& pair, std::string_view parameter,
                       ComponentMode componentMode, int plotIndex) {
    const bool rectangular = componentMode == ComponentMode::RealImaginary;
    content.leftColumn = pair.first;
    content.rightColumn = secondColumn(pair);
    content.leftName = std::string(parameter) + (rectangular ? "Real" : "Magnitude");
    content.rightName = std::string(parameter) + (rectangular ? "Imaginary" : "Phase");
    content.leftColour = sRealColour;
    content.rightColour = sImaginaryColour;
    content.valueScale = 1000;
    content.plotKind = 4 * plotIndex;
}

float axisFrequency(double frequencyMhz) {
    // NaN is the only value unequal to itself; it maps to 0.
    if (!(frequencyMhz == frequencyMhz)) return 0;  // NaN
    return static_cast<float>(std::clamp(frequencyMhz, -axisFrequencyLimit, axisFrequencyLimit));
}

// Keeps the view inside the loaded data: a reload may have brought fewer points
// or plots than the view was made for.
void clampView(PlotView& view, const Sweep& sweep) {
    // Also runs with no data: the plot index falls back to 0 whenever it lies outside 0..lastPlot.
    if (view.plotIndex < 0 || view.plotIndex > sweep.lastPlot) view.plotIndex = 0;
    if (sweep.lastIndex < 0) return;
    // Any span that no longer fits the data becomes the whole sweep.
    if (view.spanEnd > sweep.lastIndex || view.spanEnd < 0 || view.spanStart < 0 ||
        view.spanStart > view.spanEnd) {
        view.spanStart = 0;
        view.spanEnd = sweep.lastIndex;
    }
}

// Gathers what drawAxes and drawCurve need from the view and the snapshot. The saved value range
// is included so that an overlay can be drawn on the snapshot's axes.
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

constexpr int textColour = 7, textBackground = 0;
constexpr int menuFirstRow = 2;
// A comment line longer than this is listed by its beginning: no window shows more.
constexpr std::size_t commentKeep = 1024;

// One text line of at most commentKeep characters kept; `length` is the whole
// line's length without its line end.
bool readCommentLine(std::FILE* in, std::string& line, std::size_t& length) {
    line.clear();
    length = 0;
    int c = std::getc(in);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (line.size() < commentKeep) line.push_back(static_cast<char>(c));
        ++length;
        c = std::getc(in);
    }
    if (!line.empty() && line.back() == '\r' && length == line.size()) {  // CR LF line end
        line.pop_back();
        --length;
    }
    return true;
}

// The menu and the comments go over the picture the user sees.
void drawOnShownPage(Raster& raster) {
    // Drawing on the shown page puts text on what is already on screen, without a flip.
    raster.drawPage = raster.shownPage;
}

}  // namespace

// Plot 1 shows permittivity and conductivity, 2 the impedance of pair 2, and 3 S11 for Touchstone
// files or the impedance of pair 4 otherwise. Plot 4 shows that impedance when a companion file is
// used, or S21 otherwise. Plot 5 shows S11 with a companion or S12 otherwise, and plot 6 shows
// S22. Plot 0 and any other index show skin depth and loss tangent.
PlotContent plotContentFor(int plotIndex, ComponentMode componentMode, CmMode cmMode,
                           const Sweep& sweep) {
    PlotContent content;
    const bool companionInUse = vok::companionInUse(cmMode);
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
    // A complex quantity in magnitude and phase.
    content.componentBit = componentMode != ComponentMode::RealImaginary && content.plotKind >= 8;
    return content;
}

int plotCodeFor(int screenMode, const PlotContent& content, int curveSelection) {
    // Packs the picture's identity into one number. Worked example: screen mode value 2, an
    // impedance pair in magnitude and phase (32 + 8) and selection s give 128 + 40 + s. Recall and
    // overlay compare these codes.
    return screenMode * 64 + (content.componentBit ? 32 : 0) + content.plotKind + curveSelection;
}

// Each complete UTF-8 sequence of 2 to 4 bytes, with a valid lead byte and all its continuation
// bytes, becomes the single byte 0x80. The result's size is then the drawn character count used
// for right-alignment; for example "é" (C3 A9) counts as one. Stray or truncated bytes pass
// through one at a time.
std::string glyphText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 1;
        std::size_t continuation = 1;
        while (continuation < length && i + continuation < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + continuation]) & 0xC0) == 0x80)
            ++continuation;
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
    // Companion plots start at index 3, or at 4 for Touchstone files, where plot 3 is still the
    // measurement's S11.
    const int firstCompanionPlot = 3 + (sweep.fileVariant == FileVariant::Touchstone ? 1 : 0);
    if (companionInUse(load.cmMode) && plotIndex >= firstCompanionPlot)
        return std::string(fileNamePart(load.companionPath));
    return std::string(fileNamePart(load.measurementPath));
}

std::string plotWindowTitle(const ShellState& shell) {
    std::string title = shell.baseTitle;
    const ProbeGeometry& geometry = shell.load.geometry;
    // Disabled suppression takes precedence. Otherwise the trims are listed only after a digit key
    // has set showTrims.
    if (suppressionOff(shell.load.cmMode)) {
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
    // Equal whole-number limits are widened by 1 each way: a single point at 10 MHz gives 9 to 11.
    // Equal limits that are not whole numbers are passed on unchanged.
    if (lo == hi && std::floor(lo) == lo) {  // round limits would coincide
        lo -= 1;
        hi += 1;
    }
    return scaleAxis(lo, hi, 12);
}

// Left names go on the last point before 29% of the axis span, and right names on the last point
// from 29% up to 59%; the scan stops at the first point past that. Worked example: an axis from 0
// to 100 MHz uses the last point below 29 for the left name and the last point in 29 to 59 for the
// right name. A zone with no point keeps the previous index, which is then checked.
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
    // Index 0 cannot be stored negatively, so a right index of 0 or less also falls back to the
    // middle of the span, at least 1. Worked example: span 0..9 gives (0 + 9 + 1) / 2 = 5 and
    // stores -5.
    const int right = -view.rightLabelIndex;
    if (right <= 0 || right < view.spanStart || right > view.spanEnd) {
        const int middle = std::max(1, (view.spanStart + view.spanEnd + 1) / 2);
        view.rightLabelIndex = middle <= view.spanEnd ? -middle : -view.spanEnd;
    }
}

int normalScreenMode(int screenMode) {
    switch (screenMode) {
        case ScreenMode::size512x384:
        case ScreenMode::size640x480:
        case ScreenMode::size800x600:
        case ScreenMode::size1024x768:
            return screenMode;
        default:
            return ScreenMode::size1024x768;
    }
}

// The raster is sized for the layout. Page 0 is drawn on and page 1 is shown, so the first
// drawPlot flip brings the plot up. Only the first opening resets the view; later openings keep
// the plot, span and curves. showTrims is cleared only for an opening from the panel, so a resize
// keeps it.
void openPlotView(ShellState& shell, const Sweep& sweep, Raster& raster, bool fromPanel) {
    PlotView& view = shell.view;
    view.screenMode = static_cast<std::int8_t>(normalScreenMode(view.screenMode));
    const PlotLayout layout = plotLayoutFor(view.screenMode);
    openRaster(raster, layout.width, layout.height);
    raster.drawPage = 0;
    raster.shownPage = 1;
    setPaletteEntry(raster, fineGridEntry, fineGridColour);
    setPaletteEntry(raster, zeroLineEntry, zeroLineColour);

    if (shell.load.loadOrigin != LoadOrigin::Reload) {  // first opening since the program started
        shell.load.loadOrigin = LoadOrigin::Reload;
        view.markQuarterWave = 0;
        view.plotIndex = 1;
        view.curveSelection = CurveSelection::both;
        view.spanStart = 0;
        view.spanEnd = sweep.lastIndex;
    }
    view.lastWheel = 0;  // the window starts its wheel position afresh
    if (fromPanel) view.showTrims = false;
    drawPlot(shell, sweep, raster, true);
}

void drawPlot(ShellState& shell, const Sweep& sweep, Raster& raster, bool reset) {
    PlotView& view = shell.view;
    SavedCurves& saved = shell.saved;

    // A reset restarts the tracked value range and drops a recall or an overlay back to the saved
    // state.
    if (reset) {
        view.valueTracker = ValueTracker{};
        if (savedPictureShown(saved.overlayState)) saved.overlayState = OverlayState::saved;
    }
    clampView(view, sweep);
    const bool hasData = sweep.lastIndex >= 0;
    const bool overlaid = savedPictureShown(saved.overlayState);

    double startMhz = 0, endMhz = 0;
    // While a snapshot is shown, the page is not cleared and the saved span's frequencies set the
    // axis, so the curves land on the snapshot's scale.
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

    // Without data, both limits stay 0, and frequencyAxisFor widens them to -1 to 1.
    const AxisScale frequencyAxis = frequencyAxisFor(startMhz, endMhz);
    view.axes.freqStep = frequencyAxis.step;
    view.axes.freqLow = frequencyAxis.low;
    view.axes.freqHigh = frequencyAxis.high;
    view.axes.freqSpan = frequencyAxis.span;
    if (hasData) placeCurveLabels(view, sweep);

    const PlotContent content =
        plotContentFor(view.plotIndex, shell.load.componentMode, shell.load.cmMode, sweep);
    view.valueScale = content.valueScale;
    view.plotCode = plotCodeFor(view.screenMode, content, view.curveSelection);
    view.displayName = plotDisplayName(shell.load, view.plotIndex, sweep);

    const PlotLayout layout = plotLayoutFor(view.screenMode);
    const std::string drawnName = glyphText(view.displayName);
    const float nameX = static_cast<float>(layout.nameRight) -
                        static_cast<float>(drawnName.size()) * layout.charWidth;
    // Pixels per MHz. Worked example: a plotLeft of 31 and a span of 100 MHz give (631 - 31) / 100
    // = 6.
    view.axes.xScale =
        static_cast<float>(plotRight - layout.plotLeft) / static_cast<float>(view.axes.freqSpan);

    if (hasData) {
        const PlotFrame frame = frameFor(shell);
        drawAxes(frame, content.leftColumn, content.rightColumn, view.valueTracker, view.axes,
                 raster);
        // Plots 0 and 1 show the fit's results: dotted where no soil fits.
        const bool fitResults = view.plotIndex <= 1;
        // curveSelection is tested as bit flags, so both curves are drawn when both bits are set.
        if (view.curveSelection & CurveSelection::left)
            drawCurve(frame, view.axes, sweep, content.leftColumn, content.leftColour,
                      view.leftLabelIndex, content.leftName, raster, fitResults);
        if (view.curveSelection & CurveSelection::right)
            drawCurve(frame, view.axes, sweep, content.rightColumn, content.rightColour,
                      view.rightLabelIndex, content.rightName, raster, fitResults);
    }
    // In an overlay, drawOverlayBase has already drawn the names, so the current name is not drawn
    // again.
    if (!overlaid) {
        setPaletteEntry(raster, fileNameEntry, fileNameColour);
        drawText(raster, nameX, fileNameY, drawnName, fileNameEntry);
    }
    // The flip shows the page just drawn; the next loop turn draws on the other page.
    flipPages(raster);
}

// Each line goes one row below the last, starting at menuFirstRow; the offset indents shorter
// entries. The C line lists the trim digits only when a companion file is in use, and is left out
// when cmMode is None.
void drawPlotMenu(const ShellState& shell, const Sweep& sweep, Raster& raster) {
    drawOnShownPage(raster);
    const int column = plotLayoutFor(shell.view.screenMode).menuColumn;
    int row = menuFirstRow;
    auto line = [&](int offset, std::string_view text) {
        printAtCell(raster, row++, column + offset, text, textColour, textBackground);
    };
    const CmMode cmMode = shell.load.cmMode;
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
    line(3, " Home  Whole span     ");
    line(4, " Esc  Exit           ");
    line(2, " Wheel  Next/last plot ");
    line(0, " L click  Left curve     ");
    line(0, " R click  Right curve    ");
    // How many points the dotted stretches of the result plots stand for.
    if (const int unfitted = unfittedPointCount(sweep); unfitted > 0) {
        std::string text = " ...  No soil fits: " + std::to_string(unfitted);
        text.resize(25, ' ');
        line(0, text);
    }
}

// Returns false, drawing nothing, when the file cannot be opened. Only lines starting with '!' are
// shown, with the '!' replaced by a space, one per row until the raster's last text row. Lines
// padded to commentWidth + 1 cover the picture evenly. Worked example: width 40 and a 10-character
// line give 31 spaces of padding, so the text is 41 characters.
bool drawFileComments(const ShellState& shell, const Sweep& sweep, Raster& raster) {
    // stdio rather than a stream: vok --png links this file into the batch
    // converter, whose start-up must not pay for the stream library.
    std::FILE* file = std::fopen(shell.load.measurementPath.c_str(), "rb");
    if (file == nullptr) return false;
    drawOnShownPage(raster);
    const PlotLayout layout = plotLayoutFor(shell.view.screenMode);
    const int lastRow = raster.height / glyphHeight;
    const int width = sweep.commentWidth;
    int row = layout.commentRow;
    std::string line, text;
    std::size_t length = 0;
    while (row <= lastRow && readCommentLine(file, line, length)) {
        // Skipped lines do not use a row.
        if (line.empty() || line[0] != '!') continue;
        text.assign(1, ' ');
        text.append(line, 1, std::string::npos);
        const long padding = static_cast<long>(width) + 1 - static_cast<long>(length);
        if (padding > 0) text.append(static_cast<std::size_t>(padding), ' ');
        printAtCell(raster, row++, layout.commentColumn, text, textColour, textBackground);
    }
    std::fclose(file);
    return true;
}

// Captures the shown page into savedImage, up to its capacity. A size of 0 means failure and
// leaves the palette unchanged.
int captureSnapshot(SavedCurves& saved, Raster& raster) {
    const int size = captureWindow(raster, raster.shownPage, saved.savedImage, savedImageCapacity);
    if (size != 0)
        setPaletteEntry(raster, fileNameEntry, dimmedNameColour);  // the sign that it was saved
    return size;
}

// Copies the snapshot back, dims the file-name colour and flips, so the snapshot alone is shown.
// Returns false, without a flip, if the copy fails.
bool drawRecalledSnapshot(const SavedCurves& saved, Raster& raster) {
    if (!copyBackBitmap(raster, saved.savedImage, saved.savedImageSize)) return false;
    setPaletteEntry(raster, fileNameEntry, dimmedNameColour);
    flipPages(raster);
    return true;
}

// Lays the snapshot down as the base for an overlay without flipping; redrawPlot then draws the
// current curves over it and flips. The current name is added only when it differs from the saved
// one.
bool drawOverlayBase(const ShellState& shell, Raster& raster) {
    const SavedCurves& saved = shell.saved;
    const PlotView& view = shell.view;
    if (!copyBackBitmap(raster, saved.savedImage, saved.savedImageSize)) return false;
    if (saved.savedFileName != view.displayName) {
        // The current file's name goes one line below the saved one, right-aligned like it.
        const PlotLayout layout = plotLayoutFor(view.screenMode);
        const std::string drawnName = glyphText(view.displayName);
        const float x = static_cast<float>(layout.nameRight) -
                        static_cast<float>(drawnName.size()) * layout.charWidth;
        drawText(raster, x, layout.secondNameY, drawnName, labelTextEntry);
    }
    setPaletteEntry(raster, fileNameEntry, dimmedNameColour);
    return true;
}

}  // namespace vok
