// One sweep taken from the pocket VNA over its serial port and saved as the
// instrument saves it to its SD card: the port found (or named) and opened,
// the dialogue of input/instrument_dialogue.h run over it, the file written
// through the safe save (a temporary beside it, flushed, renamed), and the
// session's bytes recorded when asked. `vok --sweep` and the panel's F5 both
// come here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "input/instrument_dialogue.h"
#include "input/instrument_shell.h"
#include "model/probe_geometry.h"

namespace vok {

// The example udev rule shipped with vok: it keeps ModemManager off the port.
inline constexpr char udevRuleName[] = "60-vok-pocket-vna.rules";
// The USB id of the family's serial port (the generic one of its maker's
// virtual COM port: other devices share it, so the info text decides).
inline constexpr char instrumentVendorId[] = "0483";
inline constexpr char instrumentProductId[] = "5740";

struct SweepSettings {
    std::string device;      // a tty's path, or "auto"
    SweepRequest request;    // --start, --stop, --points, --timeout, --uncalibrated
    std::string recordPath;  // --record FILE; empty: no record
    // The record already holds the session's earlier sweeps: this one is
    // added to it (the panel's F5). Otherwise the sweep begins it anew.
    bool addToRecord = false;
    std::string measurement;  // the file to save; a "#" in its name is numbered
    std::string results;      // RESULTS; empty: the panel opens on the measurement. A "#"
                              // in its name takes the measurement's number.
    // The probe the sweep is converted with, which the saved file carries as
    // its dimensions line; none: no such line.
    std::optional<ProbeGeometry> probe;
    // Where `auto` looks (a test plants trees of its own).
    std::string sysfsRoot = "/sys";
    std::string deviceRoot = "/dev";
};

struct SweepOutcome {
    SweepFailure failure;  // kind None: the file was saved
    std::string device;    // the port swept (for auto, the one found)
    std::string savedPath;
    std::string resultsPath;  // RESULTS with the measurement's number; empty without RESULTS
    InstrumentIdentity identity;
    InstrumentGrid grid;          // swept
    InstrumentGrid previousGrid;  // the instrument's own, restored afterwards
    bool calibrated = false;
    bool interpolatesCalibration = false;
    bool restored = false;
    int bandwidthHertz = 0;
    std::string recordProblem;  // why the record could not be written; empty when it was
};

// Looked at every 50 ms at most: true once the sweep is to end (Ctrl+C, Esc).
using SweepCancelled = std::function<bool()>;

// Runs one sweep and saves it. Never throws; a failure leaves no file and no
// temporary file behind.
SweepOutcome runInstrumentSweep(const SweepSettings& settings, const SweepCancelled& cancelled);

// Held while a sweep's file is saved: whatever ends the program meanwhile
// (the last resort of a close signal) waits for it, so that no temporary
// file is left behind.
std::mutex& sweepSaveMutex();

// A name holding "#" in its file-name part is numbered: the last "#" there
// becomes `number` ("north-#.s1p", 2 -> "north-2.s1p").
bool isNumberedName(const std::string& path);
std::string numberedPath(const std::string& pattern, int number);

// The highest number that a name of the pattern's folder carries in the
// pattern's "#" ("g-1.s1p" and "g-3.s1p" for "g-#.s1p": 3), whatever the
// entry is; 0 when none does. A sweep is saved under the number after it,
// so that the files keep the order they were measured in.
int highestNumberInUse(const std::string& pattern);

// The probe a sweep's file is to carry: the one given, when it is a probe
// that can be (probeFault), else none.
std::optional<ProbeGeometry> probeToCarry(const ProbeGeometry& probe);

// Writes what the user should know of a finished sweep to standard error, one
// line each, "vok: " first: the failure, or on success the notes (the
// instrument interpolates its calibration; its sweep could not be set back;
// the record could not be written).
// The panel shows the notes in its rows (sweepRows) and gets only the failure
// (`notes` false).
void reportSweep(const SweepOutcome& outcome, const SweepSettings& settings, bool notes = true);

// The panel's F5: one sweep at a time on a thread of its own, which the
// panel's loop looks at and may cancel.
class BackgroundSweep {
  public:
    explicit BackgroundSweep(SweepSettings settings);
    // Cancels a sweep under way and waits for it (the instrument set back).
    ~BackgroundSweep();
    BackgroundSweep(const BackgroundSweep&) = delete;
    BackgroundSweep& operator=(const BackgroundSweep&) = delete;

    // Starts the next sweep, whose file carries `probe` (the panel's); false
    // while one runs.
    bool start(std::optional<ProbeGeometry> probe);
    void cancel() { cancel_ = true; }
    bool running() const { return running_; }
    // Whole seconds since the sweep began.
    int seconds() const;
    // The outcome of the last sweep once it has ended.
    SweepOutcome outcome() const;

  private:
    SweepSettings settings_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<std::int64_t> startMs_{0};
    mutable std::mutex mutex_;
    SweepOutcome outcome_;
};

// The instrument and the grid in one panel row of `columns`: "NanoVNA-H 4
// 1.2.40 1M-30M 101", shortened (firmware, then board) to fit.
std::string instrumentRowText(const SweepOutcome& outcome, int columns);

// What the panel's two last rows say once a sweep has ended: the notice (why
// it failed, in a few words; empty when the file was saved) and the
// instrument's row, which turns into what to do about the instrument (its
// calibration is interpolated; plug it in, then F5) as a warning. An empty
// instrument row leaves the row as it was.
struct SweepRows {
    std::string notice;
    std::string instrument;
    bool warning = false;
};
SweepRows sweepRows(const SweepOutcome& outcome, int columns);

// The panel's instrument row while the calibration is interpolated.
inline constexpr char interpolatedRow[] = "Calibration interpolated";
// The second half of the notice when the instrument is gone or its port cannot
// be opened.
inline constexpr char plugInRow[] = "plug it in, then F5";

}  // namespace vok
