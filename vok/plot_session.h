// The plot session: the plot window on the desktop while the user works in it.
// It opens the window from the console panel, owns the keyboard and the mouse
// until the user leaves, applies the plot keys (display, grid, size, span,
// common-mode trims, S save, R recall, O overlay and P picture) and shows what
// the plot view (vok/plot_view.h) draws.
#pragma once

#include <chrono>
#include <cstdint>

#include "input/sweep.h"
#include "model/fit.h"
#include "plot/plot_device.h"
#include "plot/raster.h"
#include "vok/shell_state.h"

namespace vok {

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
// the tracked position, and shows the view as it opens (redrawn with reset).
bool openPlotDevice(PlotSession& session, int dx, int dy, bool fromPanel);
// Redraws the current plot and shows it with its title. reset starts the value
// axis afresh (and leaves an overlay or a recalled snapshot).
void redrawPlot(PlotSession& session, bool reset);
// Reads the measurement again (after a change that affects the conversion).
void reloadMeasurement(PlotSession& session);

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
// The key menu and the comment lines of the measurement file, over what the
// window shows.
void showPlotMenu(PlotSession& session);
void showFileComments(PlotSession& session);

// S: takes a snapshot of the window with the axes it was drawn on.
void saveCurves(PlotSession& session);
// R: shows the snapshot alone when allowed, or leaves a recalled snapshot.
void recallCurves(PlotSession& session);
// O: draws the current curves over the snapshot on its axes when allowed, or
// leaves an overlay.
void overlayCurves(PlotSession& session);

// P: writes the shown page (what the user sees, a saved picture and an overlay
// included) to viewPicturePath and puts the written name, or why it could not
// be written, in the window title for a moment.
void writeViewPicture(PlotSession& session);
// Puts the window's own title back once the moment is over; called by the
// input loop at every turn.
void restoreTitleAfterNotice(PlotSession& session, std::chrono::steady_clock::time_point now);

}  // namespace vok
