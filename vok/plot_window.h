// vok's plot window: the results of the loaded measurement, the impedance and
// the S-parameters against frequency, one plot at a time with a left and a right
// curve on a shared frequency axis. The window is opened from the console panel
// and owns the keyboard and the mouse until the user leaves it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/sweep.h"
#include "model/fit.h"
#include "plot/axes.h"
#include "plot/plot_device.h"
#include "plot/raster.h"
#include "vok/shell_state.h"

// Palette entries the window sets itself (packed 6-bit colours).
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

PlotContent plotContentFor(int plotIndex, int componentMode, int cmMode, const Sweep& sweep);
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

// Everything an open plot window works on.
struct PlotSession {
    ShellState& shell;
    Sweep& sweep;
    FitState& fit;
    PlotDevice& device;
    Raster& raster;
    bool leftWasDown = false;  // buttons at the last mouse reading
    bool rightWasDown = false;
    // A notice in the title (a written picture) until this time.
    bool titleNoticeShown = false;
    std::chrono::steady_clock::time_point titleNoticeEnd{};
};

// Opens the window from the panel, draws the current plot and runs the input
// loop until the user leaves. False, with the state untouched, when the window
// cannot be opened (no display).
bool openPlotWindow(ShellState& shell, Sweep& sweep, FitState& fit, PlotDevice& device,
                    Raster& raster);
// Opens the device in the current screen mode, moved by (dx, dy) pixels from
// the tracked position, sets up pages and palette and redraws with reset.
bool openPlotDevice(PlotSession& session, int dx, int dy, bool fromPanel);
// Redraws the current plot on the hidden page and shows it. reset starts the
// value axis afresh (and leaves an overlay or a recalled snapshot).
void redrawPlot(PlotSession& session, bool reset);
// Reads the measurement again (after a change that affects the conversion).
void reloadMeasurement(PlotSession& session);

// Input (plot_input.cpp).
enum class PlotStep { Stay, Leave };
PlotStep handlePlotKey(PlotSession& session, PlotKey key);
// Applies one mouse reading; true when it changed the view.
bool handlePlotMouse(PlotSession& session, const PlotMouse& mouse);
// Waits for input until the user leaves; the window is closed on return.
void runPlotLoop(PlotSession& session);
// New spanStart after the left arrow, or the old one when no point qualifies.
int raisedSpanStart(const Sweep& sweep, int spanStart, int spanEnd);
// New spanEnd after the right arrow, or the old one when no point qualifies.
int loweredSpanEnd(const Sweep& sweep, int spanStart, int spanEnd);
// The key menu and the comment lines of the measurement file, on the shown page.
void showPlotMenu(PlotSession& session);
void showFileComments(PlotSession& session);

// Saved curves (saved_curves.cpp).
void saveCurves(PlotSession& session);
// R: recalls when allowed, or leaves a recalled snapshot.
void recallCurves(PlotSession& session);
// O: overlays when allowed, or leaves an overlay.
void overlayCurves(PlotSession& session);
