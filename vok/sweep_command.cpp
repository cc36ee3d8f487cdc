#include "vok/sweep_command.h"

#include <mutex>

#include "platform/close_signals.h"
#include "vok/batch.h"

namespace vok {

namespace {

// How long a close signal waits for the sweep to set the instrument back and
// end by itself: the restoring lines' replies and some slack.
constexpr std::chrono::milliseconds sweepCloseGrace{restoreReplyMs + 2000};

}  // namespace

int runSweepBatch(const SweepSettings& settings, const ProbeSource& source) {
    // A close signal is answered by the sweep itself (it sets the instrument
    // back); should that take too long, the program ends anyway, but never in
    // the middle of saving the file.
    CloseSignals closeSignals([] { std::lock_guard lock(sweepSaveMutex()); }, sweepCloseGrace);
    const SweepOutcome outcome =
        runInstrumentSweep(settings, [] { return CloseSignals::closeRequested(); });
    if (CloseSignals::closeRequested()) {
        closeSignals.finish();
        endBySignal(CloseSignals::closeSignal());
    }
    reportSweep(outcome, settings);
    if (outcome.failure.kind != SweepFailureKind::None) return 1;
    const int code = runBatch(outcome.savedPath, settings.results, source);
    closeSignals.finish();
    if (CloseSignals::closeRequested()) endBySignal(CloseSignals::closeSignal());
    return code;
}

bool runFirstSweep(const SweepSettings& settings, SweepOutcome& outcome) {
    outcome = runInstrumentSweep(settings, [] { return CloseSignals::closeRequested(); });
    if (outcome.failure.kind == SweepFailureKind::Cancelled) return false;
    // The notes (an interpolated calibration) show in the panel's last row,
    // not on the terminal behind it.
    reportSweep(outcome, settings, false);
    return outcome.failure.kind == SweepFailureKind::None;
}

}  // namespace vok
