#include "vok/sweep_command.h"

#include <mutex>

#include "common/printable_name.h"
#include "platform/close_signals.h"
#include "platform/regular_file.h"
#include "platform/standard_output.h"
#include "vok/batch.h"
#include "vok/settings_file.h"

namespace vok {

namespace {

// How long a close signal waits for the sweep to set the instrument back and
// end by itself: the restoring lines' replies and some slack.
constexpr std::chrono::milliseconds sweepCloseGrace{restoreReplyMs + 2000};

}  // namespace

namespace {

// A name as one word of the line of saved names: as it is, or in single
// quotes (a quote in it as '\'') when it holds a blank or a character a
// shell gives a meaning to, so that a script reads the names back.
std::string nameWord(const std::string& path) {
    const std::string name = printableName(path);
    const bool plain = !name.empty() && name.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-+.,/:=@%^") == std::string::npos;
    if (plain) return name;
    std::string word = "'";
    for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

int runSweepBatch(const SweepSettings& given, const ProbeSource& source) {
    // The file carries the probe it is converted with: the command line's,
    // else the one stored in the settings.
    SweepSettings settings = given;
    settings.probe =
        probeToCarry(source.probe ? *source.probe : readSettingsHead(source.settingsPath).geometry);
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
    BatchSave save;
    save.replaceNothing = isNumberedName(settings.results);
    save.failureTail = " (the sweep is saved in " + printableName(outcome.savedPath) + ")";
    const int code = runBatch(outcome.savedPath, outcome.resultsPath, source, save);
    // Which hole it was, for a script and a person; results sent to the
    // standard output are not followed by it.
    if (code == 0 && !sameFile(outcome.resultsPath, "/dev/stdout"))
        writeStandardOutput(nameWord(outcome.savedPath) + " " + nameWord(outcome.resultsPath) +
                            "\n");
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
