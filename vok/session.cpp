/*
 * Drives the console panel through one PanelSession. runSession builds it and calls start, which
 * loads the measurement. Each event then goes to handle, which carries out the panel's action; a
 * false return ends the loop. While a sweep runs, handle passes events to followSweep, and the
 * loop waits at most lookMilliseconds, so progress is polled even without input. Missing load and
 * save hooks fall back to loadMeasurement and saveSettings. The plot, sweep and cancel hooks are
 * checked before each use.
 */
#include "vok/session.h"

#include <string>
#include <utility>

#include "input/measurement_reader.h"
#include "vok/panel.h"
#include "vok/settings_file.h"

namespace vok {

PanelSession::PanelSession(ShellState& shell, Sweep& sweep, FitState& fit, SessionHooks hooks)
    : shell_(shell), sweep_(sweep), fit_(fit), hooks_(std::move(hooks)) {
    if (!hooks_.load) hooks_.load = loadMeasurement;
    if (!hooks_.save) hooks_.save = [this] { saveSettings(shell_); };
}

void PanelSession::start() {
    reload();
}

void PanelSession::reload() {
    hooks_.load(shell_.load, sweep_, fit_);
    // Recorded right after the load, before the field layout is set from the shell.
    shell_.loadedLastIndex = sweep_.lastIndex;
    setFieldLayout(shell_);
    redraw();
}

void PanelSession::redraw() {
    // Any notice set before a redraw is dropped here. A reload after a saved sweep relies on this.
    shell_.panelNotice.clear();
    clampReadoutFrequency(shell_, sweep_);
    drawPanel(shell_, sweep_, grid_);
}

int PanelSession::lookMilliseconds() const {
    return cancelling_ ? cancelLookMilliseconds : sweepLookMilliseconds;
}

std::string sweepingNotice(int seconds) {
    return "Sweeping \u2026 (" + std::to_string(seconds) + " s)";
}

bool PanelSession::followSweep(const ConsoleEvent& event) {
    // Esc cancels the sweep (the instrument is set back, the file stays as
    // it was); closing the console cancels it and ends once it has ended.
    if (event.key == ConsoleKey::Escape || event.key == ConsoleKey::Close) {
        // cancelling_ is set even without a cancelSweep hook, so the notice still switches to
        // cancellingNotice.
        if (hooks_.cancelSweep) hooks_.cancelSweep();
        cancelling_ = true;
        if (event.key == ConsoleKey::Close) quitAfterSweep_ = true;
    }
    // Called without a check, because handle sets sweeping_ only when the sweepProgress hook
    // exists.
    const SweepProgress progress = hooks_.sweepProgress();
    if (progress.running) {
        shell_.panelNotice =
            cancelling_ ? std::string(cancellingNotice) : sweepingNotice(progress.seconds);
        drawPanel(shell_, sweep_, grid_);
        return true;
    }
    sweeping_ = false;
    cancelling_ = false;
    // An empty row leaves the previous instrument row and warning shown.
    if (!progress.instrumentRow.empty()) {
        shell_.instrumentRow = progress.instrumentRow;
        shell_.instrumentWarning = progress.instrumentWarning;
    }
    if (progress.saved) {
        shell_.load.measurementPath = progress.savedPath;
        reload();
        // The reload clears the notice row; a saved sweep has no notice.
    } else {
        shell_.panelNotice = progress.notice;
        drawPanel(shell_, sweep_, grid_);
    }
    // Reached only once the sweep has ended, so a Close during a sweep saves and quits after the
    // sweep.
    if (quitAfterSweep_) {
        hooks_.save();
        return false;
    }
    return true;
}

bool PanelSession::handle(const ConsoleEvent& event) {
    if (sweeping_) return followSweep(event);
    switch (handlePanelEvent(shell_, event)) {
        case PanelAction::None:
            // A resized terminal asks for the panel again; nothing else changes.
            if (event.key == ConsoleKey::None && event.mouse == MouseAction::None) {
                drawPanel(shell_, sweep_, grid_);
            }
            break;
        case PanelAction::Update:
            drawPanel(shell_, sweep_, grid_);
            break;
        case PanelAction::Redraw:
            redraw();
            break;
        case PanelAction::Reload:
            reload();
            break;
        case PanelAction::OpenPlot:
            // When the window opened and was left, the measurement is read again. A missing hook
            // or a failed open shows noDisplayNotice instead.
            if (hooks_.openPlot && hooks_.openPlot()) {
                reload();
            } else {
                shell_.panelNotice = noDisplayNotice;
                drawPanel(shell_, sweep_, grid_);
            }
            break;
        case PanelAction::Export:
            exportResults(shell_, sweep_);
            break;
        case PanelAction::Quit:
            hooks_.save();
            return false;
        case PanelAction::Sweep:
            // Sweeping starts only when both hooks exist and startSweep succeeds. The first notice
            // reads with 0 seconds.
            if (hooks_.startSweep && hooks_.sweepProgress && hooks_.startSweep()) {
                sweeping_ = true;
                shell_.panelNotice = sweepingNotice(0);
                drawPanel(shell_, sweep_, grid_);
            }
            break;
    }
    return true;
}

int runSession(ShellState& shell, Sweep& sweep, FitState& fit, Console& console,
               SessionHooks hooks) {
    PanelSession session(shell, sweep, fit, std::move(hooks));
    session.start();
    console.show(session.grid());
    // The grid is shown after each event that keeps the session going, but not after the one that
    // ends it. runSession always returns 0.
    while (session.handle(session.sweeping() ? console.nextEventWithin(session.lookMilliseconds())
                                             : console.nextEvent()))
        console.show(session.grid());
    return 0;
}

}  // namespace vok
