#include "vok/session.h"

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
    shell_.loadedLastIndex = sweep_.lastIndex;
    setFieldLayout(shell_);
    redraw();
}

void PanelSession::redraw() {
    shell_.panelNotice.clear();
    clampReadoutFrequency(shell_, sweep_);
    drawPanel(shell_, sweep_, grid_);
}

bool PanelSession::handle(const ConsoleEvent& event) {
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
    }
    return true;
}

int runSession(ShellState& shell, Sweep& sweep, FitState& fit, Console& console,
               SessionHooks hooks) {
    PanelSession session(shell, sweep, fit, std::move(hooks));
    session.start();
    console.show(session.grid());
    while (session.handle(console.nextEvent())) console.show(session.grid());
    return 0;
}

}  // namespace vok
