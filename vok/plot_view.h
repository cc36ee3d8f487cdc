// The plot view: what the plot window shows, drawn on the raster from the
// shell's state. The results of the loaded measurement, the impedance and the
// S-parameters against frequency, one plot at a time with a left and a right
// curve on a shared frequency axis. The view only draws: the window, its keys
// and its mouse are the plot session's (vok/plot_session.h); `vok --png` and
// the picture tool draw through the same functions without any window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/load_modes.h"
#include "plot/axes.h"
#include "plot/raster.h"

namespace vok {

struct LoadSettings;
struct ShellState;
struct SavedCurves;
struct Sweep;

// The plot window's view state, kept in the shell between openings.
struct PlotView {
    // Kept in the settings file.
    std::int8_t screenMode = ScreenMode::size800x600;
    std::int8_t gridMode = GridMode::none;
    std::int32_t plotWindowPosition = 0;  // packed; 0: where the desktop puts it

    int plotIndex = 1;
    int curveSelection = CurveSelection::both;
    std::uint8_t markQuarterWave = 0;
    int spanStart = 0, spanEnd = 0;
    bool showTrims = false;
    int lastWheel = 0;
    float valueScale = 1;
    ValueTracker valueTracker;
    AxisState axes;
    int leftLabelIndex = 0, rightLabelIndex = 0;
    int plotCode = 0;
    std::string displayName;
    std::string windowTitle;
};

// Palette entries the view sets itself (packed 6-bit colours).
inline constexpr int fineGridEntry = 5;
inline constexpr int zeroLineEntry = 15;
inline constexpr int fileNameEntry = 6;
inline constexpr std::uint32_t fineGridColour = 0x0C0C0C;
inline constexpr std::uint32_t zeroLineColour = 0x202020;
inline constexpr std::uint32_t fileNameColour = 0x2C2C2C;
inline constexpr std::uint32_t dimmedNameColour = 0x202020;  // after S, R and O
inline constexpr int labelTextEntry = 7;
inline constexpr int fileNameY = 464;  // logical y of the top of the file name

// What one plot shows: the two columns of Sweep (left first), their names,
// colours and the factor from stored values to axis units.
struct PlotContent {
    const float* leftColumn = nullptr;
    const float* rightColumn = nullptr;
    std::string leftName, rightName;
    std::uint32_t leftColour = 0, rightColour = 0;
    float valueScale = 1;
    int plotKind = 0;           // 0, 4, 8 (impedance), 12 ... 24 (S-parameters)
    bool componentBit = false;  // magnitude/phase display on a complex plot
};

PlotContent plotContentFor(int plotIndex, ComponentMode componentMode, CmMode cmMode,
                           const Sweep& sweep);
// screenMode * 64 + component bit (32) + plot kind + curveSelection.
int plotCodeFor(int screenMode, const PlotContent& content, int curveSelection);
// The file name at the top of the plot: the companion file's name on the plots
// that show its data, otherwise the measurement file's.
std::string plotDisplayName(const LoadSettings& load, int plotIndex, const Sweep& sweep);
// A file name (UTF-8) as the window's font draws it: a character beyond ASCII
// becomes one byte 128, the font's replacement box, where each of its bytes
// would draw a box of its own. Bytes of no valid character stay one box each.
std::string glyphText(std::string_view utf8);
// The window title of a normal view: the base title, then either the common-mode
// state or, after a trim key, the trims and the shunt capacitance.
std::string plotWindowTitle(const ShellState& shell);
// The frequency axis for the displayed frequencies, ends taken in increasing
// order. Ends on one and the same whole MHz (one point, or equal frequencies)
// are widened by 1 MHz on each side, so that the axis has a width and the
// point stands in its middle.
AxisScale frequencyAxisFor(double startMhz, double endMhz);
// Where the curve names go: the left one over the first 29 % of the axis, the
// right one (negative index) between 29 % and 59 %. Indices stay inside the span.
void placeCurveLabels(PlotView& view, const Sweep& sweep);
// Window sizes of the four screen modes; an unknown mode counts as mode 20.
int normalScreenMode(int screenMode);

// The view as the window opens: the raster at the size of the (known) screen
// mode with the view's palette, the first plot, curves and span after a new
// load, the wheel position afresh, and the current plot drawn with reset.
// fromPanel: opened from the panel (not reopened at a new size), which hides
// the trims in the title.
void openPlotView(ShellState& shell, const Sweep& sweep, Raster& raster, bool fromPanel);
// Draws the current plot on the hidden page and shows it (flips the pages);
// view.windowTitle is the title that goes with it. reset starts the value axis
// afresh (and leaves an overlay or a recalled snapshot).
void drawPlot(ShellState& shell, const Sweep& sweep, Raster& raster, bool reset);
// The key menu, and the comment lines of the measurement file, drawn over the
// shown page. drawFileComments is false, drawing nothing, when the file cannot
// be read.
void drawPlotMenu(const ShellState& shell, const Sweep& sweep, Raster& raster);
bool drawFileComments(const ShellState& shell, const Sweep& sweep, Raster& raster);

// The saved curves on the raster. captureSnapshot copies the shown page (what
// the user sees is what is kept) into saved.savedImage and dims the file name;
// it returns the snapshot's size, 0 when the window does not fit. The other
// two put the snapshot on the drawing page, false when its bitmap does not fit
// the window (a settings file from elsewhere): drawRecalledSnapshot shows it
// alone with the name dimmed, drawOverlayBase lays it under the current
// curves, the current file's name below the saved one when they differ.
int captureSnapshot(SavedCurves& saved, Raster& raster);
bool drawRecalledSnapshot(const SavedCurves& saved, Raster& raster);
bool drawOverlayBase(const ShellState& shell, Raster& raster);

}  // namespace vok
