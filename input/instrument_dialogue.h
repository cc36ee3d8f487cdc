// The dialogue of one sweep with the pocket VNA's shell, as a machine of pure
// steps: it says what to send and how long to wait for an answer, takes the
// bytes that arrive (in pieces of any size) and the times they arrive at, and
// ends with the checked points or a failure. It never reads a port or a clock;
// its driver (the real serial port, a simulator, a replayed transcript) does,
// and passes times in as milliseconds of a steady clock.
//
// The dialogue:
//   1. synchronise: drain what an earlier program left streaming, CR, wait for
//      the prompt, drain, CR, and require exactly CR LF "ch> " (one firmware
//      answers a bare CR with CR LF "?" CR LF "ch> "); a device that answers a
//      CR with "2" belongs to another family (a binary protocol) and is refused
//   2. info, version: the board, firmware and the most points; another family
//      is refused by name
//   3. sweep (kept to restore it), cal, bandwidth
//   4. pause; scan START STOP POINTS 3 with a deadline from the points and the
//      IF bandwidth; every line of the reply checked (instrument_shell.h)
//   5. sweep OLDSTART OLDSTOP OLDPOINTS and resume, also after a bad reply or
//      a cancel, as long as the shell still answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/instrument_shell.h"

namespace vok {

// What the user asked for; zero values come from the instrument's sweep.
struct SweepRequest {
    std::uint32_t start = 0;    // Hz
    std::uint32_t stop = 0;     // Hz
    int points = 0;             // 2 or more
    double timeoutSeconds = 0;  // the scan's deadline; 0: from the points and the bandwidth
    bool uncalibrated = false;  // take the sweep even without the instrument's calibration
    bool identifyOnly = false;  // synchronise and read info, then end (finding the instrument)
};

// Waits of the dialogue, in milliseconds.
inline constexpr std::int64_t drainQuietMs = 10;     // a drain ends after this long quiet
inline constexpr std::int64_t drainLimitMs = 3000;   // an endless stream ends the drain
inline constexpr std::int64_t firstPromptMs = 2000;  // the first CR's prompt
// A cancelled sweep waits this long for the restoring lines' replies: an idle
// shell answers at once, one still in its scan runs them when it is done.
inline constexpr std::int64_t cancelReplyMs = 150;
inline constexpr std::int64_t exactPromptMs = 1000;      // the second CR's exact prompt
inline constexpr std::int64_t otherFamilyQuietMs = 200;  // "2" and then quiet
inline constexpr std::int64_t commandReplyMs = 2000;     // info, sweep, cal, ...
inline constexpr std::int64_t restoreReplyMs = 2000;     // the restoring commands
inline constexpr int synchroniseAttempts = 3;

enum class DialogueWant : std::uint8_t {
    Send,  // write `bytes` to the instrument, then call sent()
    Read,  // wait until `deadlineMs` for bytes: received(), or timedOut() at the deadline
    Done,  // the dialogue is over: see failure()
};

struct DialogueStep {
    DialogueWant want = DialogueWant::Read;
    std::string_view bytes;       // Send
    std::int64_t deadlineMs = 0;  // Read
};

// Why a sweep ended without a saved file. The last kinds are the driver's
// (port, discovery, save); the dialogue sets the others.
enum class SweepFailureKind : std::uint8_t {
    None = 0,
    NoPrompt,          // no prompt after synchronising (`waitedSeconds` for the first):
                       // busy with a scan, another program holds the port
    OtherFamily,       // answered a CR with "2": a device with a binary protocol
    SpectrumAnalyser,  // info names a spectrum analyser
    NotVna,            // info names no VNA
    UnexpectedReply,   // a command's reply was not what the shell prints; `detail`
    NotCalibrated,
    GridRefused,         // start, stop or points out of range; `detail`
    NoAnswer,            // nothing within the deadline; `command`, `waitedSeconds`
    InstrumentRefused,   // the instrument's own error text in `detail`
    BadReplyLine,        // `line` of the scan's reply, `detail` says what is wrong
    WentAway,            // the port hung up or failed (unplugged)
    Cancelled,           // Ctrl+C, Esc
    NotSerialPort,       // the driver's: not a character device tty
    PortDenied,          // EACCES
    PortBusy,            // held by another program; `detail` names it when its lock says
    PortUnavailable,     // another errno in `error`
    NoInstrumentFound,   // auto: `detail` lists what was found
    SeveralInstruments,  // auto: `detail` lists them
    SaveFailed,          // `detail`: the save's own line
};

struct SweepFailure {
    SweepFailureKind kind = SweepFailureKind::None;
    std::string command;  // NoAnswer, UnexpectedReply: the command sent
    int line = 0;         // BadReplyLine
    std::string detail;
    double waitedSeconds = 0;  // NoAnswer
    int error = 0;             // PortUnavailable, WentAway: errno
    int process = 0;           // PortBusy: the holder's process, when known
};

// How long a run waits on opening for an instrument that is busy (still
// sending, or silent in a scan that an earlier run left behind): as long as
// it would give its own scan, and never less than for a first prompt.
std::int64_t busyWaitMs(const SweepRequest& request);

// The one line that says what went wrong and what to do, without "vok: ".
// `device` is the port's name; `udevRule` the example rule's file name.
std::string describeSweepFailure(const SweepFailure& failure, const std::string& device,
                                 const std::string& udevRule);
// The same in a few words for the panel's notice row (26 columns).
std::string shortSweepFailure(const SweepFailure& failure);

class InstrumentDialogue {
  public:
    InstrumentDialogue(const SweepRequest& request, std::int64_t nowMs);

    const DialogueStep& step() const { return step_; }
    // The bytes of a Send step have been written.
    void sent(std::int64_t nowMs);
    // Bytes from the instrument, in a piece of any size.
    void received(std::string_view bytes, std::int64_t nowMs);
    // The Read step's deadline passed without bytes.
    void timedOut(std::int64_t nowMs);
    // The port hung up or failed: nothing more can be sent or read.
    void portFailed(int error);
    // The user cancels: the instrument is restored when the sweep has touched
    // it, then the dialogue ends with Cancelled.
    void cancel(std::int64_t nowMs);

    bool done() const { return step_.want == DialogueWant::Done; }
    const SweepFailure& failure() const { return failure_; }
    bool succeeded() const { return done() && failure_.kind == SweepFailureKind::None; }

    // Known once the dialogue got that far.
    const InstrumentIdentity& identity() const { return identity_; }
    const InstrumentGrid& previousGrid() const { return previous_; }
    const InstrumentGrid& grid() const { return grid_; }
    bool calibrated() const { return calibrated_; }
    int bandwidthHertz() const { return bandwidthHertz_; }
    // The scan's deadline in seconds (from the request or the bandwidth).
    double scanSeconds() const { return scanSeconds_; }
    // The instrument interpolates its calibration: the grid differs from the
    // sweep it showed (normally the one it was calibrated on).
    bool interpolatesCalibration() const { return calibrated_ && grid_ != previous_; }
    // The instrument's sweep was set back (and resumed) after the scan.
    bool restored() const { return restored_; }
    // The checked points of a successful sweep: views of the reply's text,
    // valid while the dialogue lives.
    const std::vector<ScanPoint>& points() const { return points_; }

  private:
    enum class Phase : std::uint8_t {
        Drain,         // reading until quiet, then `afterDrain`
        SendCr,        // the synchronising CR
        AwaitPrompt,   // the first CR's prompt
        AwaitExact,    // the second CR's exact prompt
        SendCommand,   // a command line
        AwaitReply,    // its reply up to the prompt
        SendRestore,   // the restoring lines after a failure or a cancel
        AwaitRestore,  // their prompts
        Finished,
    };
    enum class Command : std::uint8_t {
        Info,
        Version,
        Sweep,
        Cal,
        Bandwidth,
        Pause,
        Scan,
        SetSweep,
        Resume,
    };

    void drain(std::int64_t nowMs, bool thenExact);
    void sendCommand(Command command);
    void replyComplete(std::int64_t nowMs);
    bool chooseGrid();
    void fail(SweepFailure failure, std::int64_t nowMs);
    void finish();
    void read(std::int64_t deadlineMs, std::int64_t nowMs);
    void send(std::string_view bytes);
    bool checkEcho(std::string_view& body);

    SweepRequest request_;
    DialogueStep step_;
    Phase phase_ = Phase::Drain;
    Command command_ = Command::Info;
    bool drainToExact_ = false;  // the drain ends with the second CR
    int attempts_ = 0;
    std::int64_t busyWaitMs_ = 0;
    std::int64_t phaseStartMs_ = 0;
    std::int64_t waitUntilMs_ = 0;
    bool paused_ = false;  // the instrument's sweep was touched: restore it

    std::string outgoing_;
    std::string input_;  // what arrived for the current phase
    std::vector<std::string_view> lines_;

    InstrumentIdentity identity_;
    InstrumentGrid previous_;
    InstrumentGrid grid_;
    bool calibrated_ = false;
    int bandwidthHertz_ = 0;
    double scanSeconds_ = 0;
    bool restored_ = false;
    bool setSweepAnswered_ = false;
    std::string scanReply_;  // kept for points_
    std::vector<ScanPoint> points_;
    SweepFailure failure_;
    SweepFailure pending_;  // the failure reported once the restore is over
};

}  // namespace vok
