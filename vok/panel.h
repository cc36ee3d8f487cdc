// The console panel of interactive mode: the measurement file's name, the soil
// results at the read-out frequency and the probe description as a small form
// edited in place. Drawing and event handling are pure steps on the shell's
// state; the session loop (session.h) loads, draws and shows.
#pragma once

#include "common/console_grid.h"
#include "input/sweep.h"
#include "vok/shell_state.h"

namespace vok {

inline constexpr int panelColumns = 26;
inline constexpr int inputCapacity = 10;  // characters typed into one field
inline constexpr int valueColumn = 15;    // where values and typed text start
// The notice row's text when the read-out's values come from a point where no
// soil fits the measurement (the values are then red). One panel row wide.
inline constexpr char noSoilFitsNotice[] = "No soil fits the data here";
static_assert(sizeof noSoilFitsNotice - 1 <= panelColumns);

// What the loop does after an event.
enum class PanelAction {
    None,      // nothing changed
    Update,    // cursor or typed text changed: show the panel again
    Redraw,    // a shown value changed: read out again and redraw
    Reload,    // the probe, units or common-mode setting changed: load again
    OpenPlot,  // a click on the results
    Export,    // Alt+E
    Quit,      // Esc or close: save the settings and end
    Sweep,     // F5 with an instrument: sweep again
};

// fieldCount and lastFieldRow for the conductor kind (a strap has a thickness row).
void setFieldLayout(ShellState& shell);
// 16 rows, 17 with a strap's thickness row; one more for an instrument's row.
int panelRows(const ShellState& shell);

// Moves readoutFrequency into the frequencies of the loaded points (single
// precision), so that the panel shows the frequency actually used. Needs at
// least two points; does nothing otherwise.
void clampReadoutFrequency(ShellState& shell, const Sweep& sweep);

// Draws the whole panel into `grid`, sized 26 columns by panelRows().
void drawPanel(const ShellState& shell, const Sweep& sweep, ConsoleGrid& grid);

// Applies one key or mouse event to the panel's state and says what follows.
PanelAction handlePanelEvent(ShellState& shell, const ConsoleEvent& event);

}  // namespace vok
