// Interactive mode: the loop that loads the measurement, shows the console
// panel, applies the user's keys and clicks, opens the plot window and ends the
// program with a save of the settings.
#pragma once

#include <functional>
#include <string>

#include "common/console_grid.h"
#include "input/sweep.h"
#include "model/fit.h"
#include "vok/settings_file.h"
#include "vok/shell_state.h"

namespace vok {

// How a sweep started by F5 goes.
struct SweepProgress {
    bool running = false;
    int seconds = 0;     // since it began
    bool saved = false;  // it ended with the file saved
    std::string savedPath;
    std::string notice;              // it ended without a file: why, in a few words
    std::string instrumentRow;       // the instrument and its grid (empty: unchanged)
    bool instrumentWarning = false;  // the row says what to do about the instrument
};

// "Sweeping … (n s)": the notice row while a sweep runs.
std::string sweepingNotice(int seconds);
// The notice row from Esc until the cancelled sweep has ended.
inline constexpr char cancellingNotice[] = "Cancelling the sweep \u2026";

// What the loop calls outside the panel. Empty hooks take the defaults noted.
struct SessionHooks {
    // Loads shell.load.measurementPath into the sweep (default: loadMeasurement).
    std::function<void(LoadSettings&, Sweep&, FitState&)> load;
    // Opens the plot window and returns when it is closed; false when no window
    // can be opened (no display). Default: no display.
    std::function<bool()> openPlot;
    // Saves the settings at the end (default: saveSettings).
    std::function<void()> save;
    // F5 in a panel started with an instrument: starts a sweep in the
    // background (false when none can start); sweepProgress() tells how it
    // goes, cancelSweep() asks it to end, setting the instrument back.
    std::function<bool()> startSweep;
    std::function<SweepProgress()> sweepProgress;
    std::function<void()> cancelSweep;
};

inline constexpr const char* noDisplayNotice = "No display available";

// The panel's loop as pure steps: tests feed events and look at the grid.
class PanelSession {
  public:
    PanelSession(ShellState& shell, Sweep& sweep, FitState& fit, SessionHooks hooks);

    // The first load and drawing.
    void start();
    // Applies one event; false once the session has ended (settings saved).
    // While a sweep runs, an empty event (no key, no mouse) shows how it goes.
    bool handle(const ConsoleEvent& event);
    const ConsoleGrid& grid() const { return grid_; }
    // True while a sweep runs: the loop then hands in an event at least every
    // quarter of a second.
    bool sweeping() const { return sweeping_; }
    // How long the loop may wait for an event before it looks at the sweep
    // again: less once it is cancelled, so that the panel is free at once.
    int lookMilliseconds() const;

  private:
    void reload();
    void redraw();
    bool followSweep(const ConsoleEvent& event);

    ShellState& shell_;
    Sweep& sweep_;
    FitState& fit_;
    SessionHooks hooks_;
    ConsoleGrid grid_;
    bool sweeping_ = false;
    bool quitAfterSweep_ = false;
    bool cancelling_ = false;
};

// How often the loop looks at a running sweep, in milliseconds, and at one
// being cancelled.
inline constexpr int sweepLookMilliseconds = 250;
inline constexpr int cancelLookMilliseconds = 20;

// Runs interactive mode on `console` until Esc or the console's close, saves the
// settings and returns the exit code 0.
int runSession(ShellState& shell, Sweep& sweep, FitState& fit, Console& console,
               SessionHooks hooks);

// Alt+E: the results of every point into the measurement path with its last
// three characters replaced by "txt". Writes nothing when that name is the
// measurement file itself. True when the file was written.
bool exportResults(const ShellState& shell, const Sweep& sweep);
// The name exportResults writes: "probe.s1p" -> "probe.txt"; a path of fewer
// than three characters gives "txt".
std::string exportPath(const std::string& measurementPath);

}  // namespace vok
