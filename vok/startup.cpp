#include "vok/startup.h"

#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "input/sweep.h"
#include "model/fit.h"
#include "platform/close_signals.h"
#include "platform/paths.h"
#include "platform/sdl_plot_device.h"
#include "platform/terminal_console.h"
#include "plot/raster.h"
#include "vok/panel.h"
#include "vok/plot_session.h"
#include "vok/session.h"
#include "vok/settings_file.h"
#include "vok/shell_state.h"
#include "vok/sweep_command.h"

namespace vok {

namespace {

constexpr char noTerminalMessage[] = "vok: the interactive panel needs a terminal\n";

// The settings are saved once: by the loop's end or, when the loop cannot
// answer a close signal, by the signal thread.
std::mutex saveMutex;
bool settingsSaved = false;

void saveOnce(const ShellState& shell) {
    std::lock_guard lock(saveMutex);
    if (settingsSaved) return;
    saveSettings(shell);
    settingsSaved = true;
}

// The running session, while the panel owns the terminal.
ShellState* runningSession = nullptr;
bool plotWindowOpen = false;

// A library may end the process itself: Xlib does when the plot window's
// display goes away (an ssh -X connection that drops). The settings are then
// saved and the terminal restored on the way out, and one line says why. The
// process ends here, with the status of a failure: what the graphics
// libraries would still do on the way out, with their display gone, could
// crash it.
void endUnexpectedly() {
    ShellState* session = runningSession;
    if (session == nullptr) return;
    runningSession = nullptr;
    saveOnce(*session);
    endCursesMode();
    std::fputs(plotWindowOpen ? "vok: the plot window's display went away\n"
                              : "vok: the panel was ended by a library it uses\n",
               stderr);
    ::_exit(1);
}

}  // namespace

int runInteractive(const char* measurementArgument, const SweepSettings* sweepSettings) {
    auto shell = std::make_unique<ShellState>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    ShellState& state = *shell;

    // A close signal that the panel's loop cannot answer in time (the plot
    // window owns the input, or a load is under way) saves from the signal
    // thread; the process then ends by the signal.
    CloseSignals closeSignals([&state] {
        // Never in the middle of saving a sweep: its temporary file would stay.
        std::lock_guard sweepSave(sweepSaveMutex());
        saveOnce(state);
        endCursesMode();
    });

    // File names are shown as the characters of the user's locale. Numbers
    // keep the "." decimal point whatever the locale says.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    // The first sweep, before the terminal becomes the panel: what goes
    // wrong is said on standard error.
    std::string sweptPath;
    std::optional<BackgroundSweep> background;
    if (sweepSettings != nullptr) {
        // Nothing is swept for a panel that cannot be shown.
        if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
            std::fputs(noTerminalMessage, stderr);
            return 1;
        }
        // The first file carries the probe stored in the settings, the next
        // ones the panel's at their F5.
        SweepSettings first = *sweepSettings;
        first.probe = probeToCarry(readSettingsHead(settingsFilePath(false)).geometry);
        SweepOutcome outcome;
        if (!runFirstSweep(first, outcome)) {
            closeSignals.finish();
            if (CloseSignals::closeRequested()) endBySignal(CloseSignals::closeSignal());
            return 1;
        }
        sweptPath = outcome.savedPath;
        measurementArgument = sweptPath.c_str();
        const SweepRows rows = sweepRows(outcome, panelColumns);
        state.instrumentRow = rows.instrument;
        state.instrumentWarning = rows.warning;
        // F5's sweeps are added to the record the first one began.
        SweepSettings later = *sweepSettings;
        later.addToRecord = true;
        background.emplace(std::move(later));
    }

    state.baseTitle = "3.65";
    state.settingsPath = settingsFilePath(true);
    readStartSettings(state, measurementArgument);

    int exitCode = 0;
    std::atexit(endUnexpectedly);
    // Writing to a display connection that went away reports an error to the
    // library, which then ends the program through the handler above, instead
    // of ending it at once by SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    {
        TerminalConsole console;
        if (!console.ready()) {
            std::fputs(noTerminalMessage, stderr);
            return 1;
        }
        console.setTitle(state.baseTitle);

        SessionHooks hooks;
        hooks.save = [&state] { saveOnce(state); };
        // The plot window's raster is large (two pages of 1024 x 768); it is
        // made at the first click on the results.
        SdlPlotDevice device;
        std::unique_ptr<Raster> raster;
        hooks.openPlot = [&] {
            if (!raster) raster = std::make_unique<Raster>();
            plotWindowOpen = true;
            const bool opened = openPlotWindow(state, *sweep, *fit, device, *raster);
            plotWindowOpen = false;
            // The display is let go between windows; within one, a new size
            // keeps it (a display server may reset when its last client leaves).
            device.endVideo();
            console.discardInput();
            console.repaint();
            return opened;
        };
        if (background) {
            hooks.startSweep = [&background, &state] {
                return background->start(probeToCarry(state.load.geometry));
            };
            hooks.cancelSweep = [&background] { background->cancel(); };
            hooks.sweepProgress = [&background] {
                SweepProgress progress;
                progress.running = background->running();
                progress.seconds = background->seconds();
                if (progress.running) return progress;
                const SweepOutcome outcome = background->outcome();
                const SweepRows rows = sweepRows(outcome, panelColumns);
                progress.saved = outcome.failure.kind == SweepFailureKind::None;
                progress.savedPath = outcome.savedPath;
                progress.notice = rows.notice;
                progress.instrumentRow = rows.instrument;
                progress.instrumentWarning = rows.warning;
                return progress;
            };
        }
        runningSession = &state;
        exitCode = runSession(state, *sweep, *fit, console, hooks);
        runningSession = nullptr;
        closeSignals.finish();
    }
    // Ended by a close signal: saved, the terminal restored, now end as the
    // signal does.
    if (CloseSignals::closeSignal() != 0) endBySignal(CloseSignals::closeSignal());
    return exitCode;
}

}  // namespace vok
