#include "vok/startup.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "input/sweep.h"
#include "model/fit.h"
#include "platform/close_signals.h"
#include "platform/paths.h"
#include "platform/sdl_plot_device.h"
#include "platform/terminal_console.h"
#include "plot/raster.h"
#include "vok/plot_session.h"
#include "vok/session.h"
#include "vok/settings_file.h"
#include "vok/shell_state.h"

namespace vok {

namespace {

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

}  // namespace

int runInteractive(const char* measurementArgument) {
    auto shell = std::make_unique<ShellState>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    ShellState& state = *shell;

    // A close signal that the panel's loop cannot answer in time (the plot
    // window owns the input, or a load is under way) saves from the signal
    // thread; the process then ends by the signal.
    CloseSignals closeSignals([&state] {
        saveOnce(state);
        endCursesMode();
    });

    // File names are shown as the characters of the user's locale. Numbers
    // keep the "." decimal point whatever the locale says.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");

    state.baseTitle = "3.65";
    state.settingsPath = settingsFilePath(true);
    readStartSettings(state, measurementArgument);

    int exitCode = 0;
    {
        TerminalConsole console;
        if (!console.ready()) {
            std::fputs("vok: the interactive panel needs a terminal\n", stderr);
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
            const bool opened = openPlotWindow(state, *sweep, *fit, device, *raster);
            // The display is let go between windows; within one, a new size
            // keeps it (a display server may reset when its last client leaves).
            device.endVideo();
            console.discardInput();
            console.repaint();
            return opened;
        };
        exitCode = runSession(state, *sweep, *fit, console, hooks);
        closeSignals.finish();
    }
    // Ended by a close signal: saved, the terminal restored, now end as the
    // signal does.
    if (CloseSignals::closeSignal() != 0) endBySignal(CloseSignals::closeSignal());
    return exitCode;
}

}  // namespace vok
