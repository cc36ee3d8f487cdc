/*
 * Drives one sweep over a pocket VNA's text shell as a state machine that does no I/O itself. Each
 * step records in step_ whether the driver should read until a deadline, send bytes, or stop, and
 * the driver reports back through sent, received, timedOut, portFailed and cancel. The dialogue
 * drains stale input and sends CRs until first a prompt, then an exact echo-plus-prompt, shows the
 * shell is in step. It then asks info, version, sweep, cal and bandwidth, pauses, scans the chosen
 * grid, and sets the former sweep back with sweep and resume. Once pause or scan has gone out,
 * every failure first sends restoring lines, and a checked scan stands even if restoring fails.
 */
#include "input/instrument_dialogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/printable_name.h"

namespace vok {

namespace {

// The ending that marks a command's reply as complete in AwaitReply; everything before it is the
// echo and the reply body.
constexpr std::string_view promptLine = "\r\nch> ";
// What a bare CR gives on a synchronised shell: its echo (CR LF) and the
// prompt, with "?" between them on one firmware.
constexpr std::string_view exactPrompt = "\r\nch> ";
constexpr std::string_view exactPromptWithQuestion = "\r\n?\r\nch> ";
// The end of the restoring lines' replies.
constexpr std::string_view resumed = "resume\r\nch> ";
// What the synchronising reads keep of a long stream: enough for the checks.
constexpr std::size_t keptInput = 4096;

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A reply of a synchronising CR may come late, after the exact prompt was
// taken from an earlier one: the shell answers in order, so it stands before
// the next command's echo (which never starts with CR) and is dropped there.
// False while the input may still be the start of such a prompt.
bool dropLeftoverPrompts(std::string& input) {
    // Strips whole leftover prompts off the front, repeating while one matches. For example,
    // "\r\nch> \r\nch> info\r\n" loses two prompts and leaves the echo, while a bare "\r\nch" is a
    // prefix of a prompt and makes the caller wait.
    for (;;) {
        bool partial = false;
        bool dropped = false;
        for (const std::string_view leftover : {exactPrompt, exactPromptWithQuestion}) {
            if (input.size() >= leftover.size() &&
                input.compare(0, leftover.size(), leftover) == 0) {
                input.erase(0, leftover.size());
                dropped = true;
                break;
            }
            if (input.size() < leftover.size() && leftover.substr(0, input.size()) == input)
                partial = true;
        }
        if (dropped) continue;
        // The result is false on empty input or on a prefix of a leftover prompt. A start such as
        // "\r\nx" matches neither prompt and is passed on as a reply.
        return input.empty() ? false : !partial;
    }
}

void keepTail(std::string& input) {
    // Trimming waits until the text exceeds 16 times the kept size (65536 bytes) and then keeps
    // the last 4096, so the erase runs rarely on a long stream.
    if (input.size() > 16 * keptInput) input.erase(0, input.size() - keptInput);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

}  // namespace

std::string describeSweepFailure(const SweepFailure& failure, const std::string& devicePath,
                                 const std::string& udevRule) {
    const std::string device = printableName(devicePath);
    const std::string holdsPort = "another program (ModemManager?) holds the port (the udev rule " +
                                  udevRule + " among vok's examples keeps ModemManager away)";
    // Turns each failure kind into one sentence naming the device and, where the kind allows, what
    // to do about it.
    switch (failure.kind) {
        case SweepFailureKind::None:
            return "the sweep was saved";
        case SweepFailureKind::NoPrompt:
            // In this dialogue only a timeout of the first prompt carries a nonzero wait. The
            // other prompt failures give the shorter message, which drops the drain's "keeps
            // sending" detail.
            if (failure.waitedSeconds > 0)
                return "no prompt from " + device + " within " +
                       secondsText(failure.waitedSeconds) +
                       " s: it may still be busy with a scan (--timeout S waits longer), " +
                       holdsPort + ", or it is no pocket VNA";
            return "no prompt from " + device + ": " + holdsPort + ", or it is no pocket VNA";
        case SweepFailureKind::OtherFamily:
            return device +
                   " answers in another family's binary protocol (a V2-family VNA?), which vok "
                   "does not speak";
        case SweepFailureKind::SpectrumAnalyser:
            return device + " is a spectrum analyser (" + failure.detail + "), not a VNA";
        case SweepFailureKind::NotVna:
            return device + " is no pocket VNA (its info begins \"" + failure.detail + "\")";
        case SweepFailureKind::UnexpectedReply:
            return "the instrument's reply to '" + failure.command +
                   "' is not what its shell prints: \"" + failure.detail + "\"";
        case SweepFailureKind::NotCalibrated:
            return "the instrument is not calibrated (calibrate it, or give --uncalibrated)";
        case SweepFailureKind::GridRefused:
            return failure.detail;
        case SweepFailureKind::NoAnswer:
            // failure.command is the sent text without its CR, so a scan's timeout is recognised
            // by its "scan " start and gets the wording about an unfinished scan.
            if (failure.command.rfind("scan ", 0) == 0)
                return "the instrument did not finish the sweep within " +
                       secondsText(failure.waitedSeconds) +
                       " s; it may still be finishing its scan, which the next sweep waits for "
                       "(--timeout S gives it longer)";
            return "no answer from the instrument to '" + failure.command + "' within " +
                   secondsText(failure.waitedSeconds) + " s";
        case SweepFailureKind::InstrumentRefused:
            return "the instrument refused the sweep: " + failure.detail;
        case SweepFailureKind::BadReplyLine:
            return "line " + std::to_string(failure.line) +
                   " of the instrument's reply: " + failure.detail;
        case SweepFailureKind::WentAway:
            return "the instrument went away (unplugged?)";
        case SweepFailureKind::Cancelled:
            return "the sweep was cancelled";
        case SweepFailureKind::NotSerialPort:
            return device + " is not a serial port";
        case SweepFailureKind::PortDenied:
            return "cannot open " + device +
                   ": Permission denied (add yourself to the dialout group: sudo adduser $USER "
                   "dialout, then log in again)";
        case SweepFailureKind::PortBusy:
            // A holder reported as vok or vok-panel gets the advice to wait; any other named
            // holder is shown with its text cut to 40 printable characters.
            if (failure.process > 0 && (failure.detail == "vok" || failure.detail == "vok-panel"))
                return device + " is in use by another vok (process " +
                       std::to_string(failure.process) + "): wait until its sweep is done";
            if (failure.process > 0)
                return device + " is in use by " + printableText(failure.detail, 40) +
                       " (process " + std::to_string(failure.process) + ")";
            return device + ": " + holdsPort;
        case SweepFailureKind::PortUnavailable:
            // A USB port's name is there only while the instrument is plugged in.
            if (failure.error == ENOENT || failure.error == ENODEV || failure.error == ENXIO)
                return "cannot open " + device + ": " + std::strerror(failure.error) +
                       " (plug the instrument in and switch it on, or give auto to find its "
                       "port)";
            return "cannot open " + device + ": " + std::strerror(failure.error);
        case SweepFailureKind::NoInstrumentFound:
        case SweepFailureKind::SeveralInstruments:
        case SweepFailureKind::SaveFailed:
            return failure.detail;
    }
    // Reached only for a kind outside the listed enumerators, which falls back to the detail text.
    return failure.detail;
}

std::string shortSweepFailure(const SweepFailure& failure) {
    switch (failure.kind) {
        case SweepFailureKind::None:
            return "Sweep saved";
        case SweepFailureKind::PortBusy:
            if (failure.process > 0 && (failure.detail == "vok" || failure.detail == "vok-panel"))
                return "Port in use by another vok";
            return "Port held by a program";
        // A missing prompt is summed up as a held port, the same short text as an unnamed
        // PortBusy.
        case SweepFailureKind::NoPrompt:
            return "Port held by a program";
        case SweepFailureKind::OtherFamily:
        case SweepFailureKind::SpectrumAnalyser:
        case SweepFailureKind::NotVna:
            return "Not a pocket VNA";
        case SweepFailureKind::UnexpectedReply:
            return "Unexpected reply";
        case SweepFailureKind::NotCalibrated:
            return "Instrument not calibrated";
        case SweepFailureKind::GridRefused:
        case SweepFailureKind::InstrumentRefused:
            return "Instrument refused sweep";
        case SweepFailureKind::NoAnswer:
            // NoAnswer shows the seconds waited with one decimal, as secondsText formats them.
            return "No answer in " + secondsText(failure.waitedSeconds) + " s";
        case SweepFailureKind::BadReplyLine:
            return "Bad reply, line " + std::to_string(failure.line);
        case SweepFailureKind::WentAway:
            return "The instrument went away";
        case SweepFailureKind::Cancelled:
            return "Sweep cancelled";
        case SweepFailureKind::NotSerialPort:
            return "Not a serial port";
        case SweepFailureKind::PortDenied:
            return "Port: permission denied";
        case SweepFailureKind::PortUnavailable:
            return "Cannot open the port";
        case SweepFailureKind::NoInstrumentFound:
            return "No instrument found";
        case SweepFailureKind::SeveralInstruments:
            return "Several instruments found";
        case SweepFailureKind::SaveFailed:
            return "Cannot save the sweep";
    }
    return "Sweep failed";
}

// The patience for an instrument still busy with an earlier scan. It uses the request's timeout or
// the deadline of a scan of the requested points (101 when none is given) at an unknown bandwidth,
// rounded to whole milliseconds and never below firstPromptMs. For example, a 2.5 s timeout gives
// 2500.
std::int64_t busyWaitMs(const SweepRequest& request) {
    const double seconds = request.timeoutSeconds > 0
                               ? request.timeoutSeconds
                               : scanDeadlineSeconds(request.points > 0 ? request.points : 101, 0);
    return std::max(firstPromptMs, static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

InstrumentDialogue::InstrumentDialogue(const SweepRequest& request, std::int64_t nowMs)
    : request_(request), busyWaitMs_(busyWaitMs(request)) {
    // The dialogue's first step is a read that drains whatever the port still holds, so the driver
    // starts by reading.
    drain(nowMs, false);
}

void InstrumentDialogue::read(std::int64_t deadlineMs, std::int64_t nowMs) {
    // A deadline that has passed is now: bytes that came late must not make
    // a driver wait until a time behind it (a COM port's unsigned timeouts
    // would turn that into weeks).
    step_ = {DialogueWant::Read, {}, std::max(deadlineMs, nowMs)};
}

void InstrumentDialogue::send(std::string_view bytes) {
    step_ = {DialogueWant::Send, bytes, 0};
}

void InstrumentDialogue::finish() {
    phase_ = Phase::Finished;
    step_ = {DialogueWant::Done, {}, 0};
    // Points are dropped on any failure, so a finished dialogue never offers points together with
    // a failure.
    if (failure_.kind != SweepFailureKind::None) points_.clear();
}

// Reads until the input stays quiet for drainQuietMs. thenExact chooses whether the CR that
// follows waits for the exact prompt or for any prompt.
void InstrumentDialogue::drain(std::int64_t nowMs, bool thenExact) {
    phase_ = Phase::Drain;
    drainToExact_ = thenExact;
    phaseStartMs_ = nowMs;
    read(nowMs + drainQuietMs, nowMs);
}

void InstrumentDialogue::sendCommand(Command command) {
    command_ = command;
    outgoing_.clear();
    switch (command) {
        case Command::Info:
            outgoing_ = "info";
            break;
        case Command::Version:
            outgoing_ = "version";
            break;
        case Command::Sweep:
            outgoing_ = "sweep";
            break;
        case Command::Cal:
            outgoing_ = "cal";
            break;
        case Command::Bandwidth:
            outgoing_ = "bandwidth";
            break;
        case Command::Pause:
            outgoing_ = "pause";
            break;
        case Command::Scan:
            // The scan uses the grid chooseGrid settled on, so chooseGrid must have run before
            // Command::Scan is sent.
            outgoing_ = "scan " + std::to_string(grid_.start) + " " + std::to_string(grid_.stop) +
                        " " + std::to_string(grid_.points) + " 3";
            break;
        case Command::SetSweep:
            // previous_ is the grid read from the instrument's own sweep reply, so this line puts
            // its sweep back as it was.
            outgoing_ = "sweep " + std::to_string(previous_.start) + " " +
                        std::to_string(previous_.stop) + " " + std::to_string(previous_.points);
            break;
        case Command::Resume:
            outgoing_ = "resume";
            break;
    }
    // Every command ends in CR. checkEcho and the failure texts rely on that by dropping the last
    // character of outgoing_.
    outgoing_ += '\r';
    phase_ = Phase::SendCommand;
    send(outgoing_);
}

void InstrumentDialogue::sent(std::int64_t nowMs) {
    // Each reply is collected from empty, so it starts with the echo of what was just sent, and
    // the wait clock restarts at the moment of sending.
    input_.clear();
    phaseStartMs_ = nowMs;
    switch (phase_) {
        case Phase::SendCr:
            phase_ = drainToExact_ ? Phase::AwaitExact : Phase::AwaitPrompt;
            // The first CR meets an instrument that may still be in a scan
            // of an earlier run: its shell reads nothing until that is done.
            waitUntilMs_ = nowMs + (drainToExact_ ? exactPromptMs : busyWaitMs_);
            read(waitUntilMs_, nowMs);
            break;
        case Phase::SendCommand: {
            // Once pause or scan has gone out, the instrument's sweep may be
            // stopped or changed: it is restored whatever happens next.
            if (command_ == Command::Pause || command_ == Command::Scan) paused_ = true;
            std::int64_t waitMs = commandReplyMs;
            // A scan gets its own deadline from scanSeconds_. The reservation leaves room for the
            // echo and a line per point so that collecting a long reply does not keep regrowing
            // the buffer.
            if (command_ == Command::Scan) {
                waitMs = static_cast<std::int64_t>(scanSeconds_ * 1000 + 0.5);
                input_.reserve(outgoing_.size() + 64 + static_cast<std::size_t>(grid_.points) * 72);
            }
            phase_ = Phase::AwaitReply;
            waitUntilMs_ = nowMs + waitMs;
            read(waitUntilMs_, nowMs);
            break;
        }
        case Phase::SendRestore:
            phase_ = Phase::AwaitRestore;
            // A scan under way finishes before the shell reads the lines, which
            // wait in its input meanwhile: a cancel does not wait for that.
            waitUntilMs_ = nowMs + (pending_.kind == SweepFailureKind::Cancelled ? cancelReplyMs
                                                                                 : restoreReplyMs);
            read(waitUntilMs_, nowMs);
            break;
        default:
            break;
    }
}

void InstrumentDialogue::received(std::string_view bytes, std::int64_t nowMs) {
    if (bytes.empty()) return;
    switch (phase_) {
        case Phase::Drain:
            // In the drain, bytes are only counted as activity: each one pushes the quiet deadline
            // on. A stream lasting longer than both drainLimitMs and the busy wait ends the
            // dialogue as NoPrompt.
            if (nowMs - phaseStartMs_ > std::max(drainLimitMs, busyWaitMs_)) {
                fail({SweepFailureKind::NoPrompt, {}, 0, "it keeps sending", 0, 0}, nowMs);
                return;
            }
            read(nowMs + drainQuietMs, nowMs);
            return;
        case Phase::AwaitPrompt:
            input_ += bytes;
            keepTail(input_);
            // Any prompt means the shell reads again. A second drain and a lone CR then check that
            // nothing else is pending.
            if (endsWith(input_, shellPrompt)) {
                drain(nowMs, true);
                return;
            }
            // A short quiet read lets timedOut inspect what came so far (an all-'2' stream) before
            // the full deadline, which timedOut then keeps.
            read(std::min(waitUntilMs_, nowMs + otherFamilyQuietMs), nowMs);
            return;
        case Phase::AwaitExact:
            input_ += bytes;
            keepTail(input_);
            if (endsWith(input_, shellPrompt)) {
                // Only the echo and prompt alone prove sync. Anything before them is a late piece
                // of an earlier reply, and another drain and CR follow, at most
                // synchroniseAttempts times.
                if (input_ == exactPrompt || input_ == exactPromptWithQuestion) {
                    sendCommand(Command::Info);
                } else if (++attempts_ < synchroniseAttempts) {
                    drain(nowMs, true);  // a late piece of an earlier reply
                } else {
                    fail({SweepFailureKind::NoPrompt, {}, 0, {}, 0, 0}, nowMs);
                }
                return;
            }
            read(waitUntilMs_, nowMs);
            return;
        case Phase::AwaitReply: {
            input_ += bytes;
            // Reply input is never trimmed, since the whole reply is parsed. Leftover prompts are
            // removed first, so a late synchronising reply does not end the command's reply early.
            if (!dropLeftoverPrompts(input_)) {
                read(waitUntilMs_, nowMs);
                return;
            }
            if (endsWith(input_, promptLine)) {
                replyComplete(nowMs);
                return;
            }
            // A reply far longer than the points asked for (a device that
            // streams without end) is not read to its deadline.
            const std::size_t limit = 65536 + static_cast<std::size_t>(grid_.points) * 256;
            if (input_.size() > limit) {
                SweepFailure failure{SweepFailureKind::UnexpectedReply,
                                     outgoing_.substr(0, outgoing_.size() - 1),
                                     0,
                                     "it goes on beyond " + std::to_string(limit) + " bytes",
                                     0,
                                     0};
                if (command_ == Command::Scan) {
                    failure.kind = SweepFailureKind::BadReplyLine;
                    // For a scan, the fault is placed on the line just past the last expected
                    // point.
                    failure.line = grid_.points + 1;
                    failure.detail = "the reply goes on far beyond the points asked for";
                }
                fail(failure, nowMs);
                return;
            }
            read(waitUntilMs_, nowMs);
            return;
        }
        case Phase::AwaitRestore:
            input_ += bytes;
            keepTail(input_);
            // Only the resume reply's end counts; the sweep line's reply before it is not checked
            // here.
            if (endsWith(input_, resumed)) {
                restored_ = true;
                failure_ = pending_;
                finish();
                return;
            }
            read(waitUntilMs_, nowMs);
            return;
        default:
            return;
    }
}

void InstrumentDialogue::timedOut(std::int64_t nowMs) {
    switch (phase_) {
        case Phase::Drain:
            // A quiet drain ends in a lone CR to provoke a prompt.
            phase_ = Phase::SendCr;
            send("\r");
            return;
        case Phase::AwaitPrompt: {
            // Input made only of '2' characters is taken as another protocol family, and the
            // dialogue gives up without waiting for the full deadline.
            const bool onlyTwos =
                !input_.empty() && input_.find_first_not_of('2') == std::string::npos;
            if (onlyTwos) {
                fail({SweepFailureKind::OtherFamily, {}, 0, {}, 0, 0}, nowMs);
            } else if (nowMs < waitUntilMs_) {
                read(waitUntilMs_, nowMs);
            } else {
                fail({SweepFailureKind::NoPrompt,
                      {},
                      0,
                      {},
                      static_cast<double>(nowMs - phaseStartMs_) / 1000,
                      0},
                     nowMs);
            }
            return;
        }
        case Phase::AwaitExact:
            // A retry is made only if something arrived. A silent timeout fails at once, as does
            // the last permitted attempt.
            if (++attempts_ < synchroniseAttempts && !input_.empty()) {
                drain(nowMs, true);
            } else {
                fail({SweepFailureKind::NoPrompt, {}, 0, {}, 0, 0}, nowMs);
            }
            return;
        case Phase::AwaitReply:
            fail({SweepFailureKind::NoAnswer,
                  outgoing_.substr(0, outgoing_.size() - 1),
                  0,
                  {},
                  static_cast<double>(nowMs - phaseStartMs_) / 1000,
                  0},
                 nowMs);
            return;
        case Phase::AwaitRestore:
            // A restore that gets no reply finishes with the pending failure, and restored_ stays
            // false.
            failure_ = pending_;
            finish();
            return;
        default:
            return;
    }
}

void InstrumentDialogue::portFailed(int error) {
    // Failures after the dialogue has finished are ignored. Otherwise it finishes at once without
    // restoring, since the port cannot carry the restoring lines.
    if (phase_ == Phase::Finished) return;
    // Once the scan's reply is in and checked, the sweep stands; only setting
    // the instrument back failed.
    if (points_.empty() || pending_.kind == SweepFailureKind::Cancelled)
        failure_ = {SweepFailureKind::WentAway, {}, 0, {}, 0, error};
    else
        failure_ = pending_;
    finish();
}

void InstrumentDialogue::cancel(std::int64_t nowMs) {
    if (phase_ == Phase::Finished) return;
    const SweepFailure cancelled{SweepFailureKind::Cancelled, {}, 0, {}, 0, 0};
    // While restoring, a cancel does not cut the restore short. It only takes the place of a
    // pending result that is still no failure.
    if (phase_ == Phase::SendRestore || phase_ == Phase::AwaitRestore) {
        if (pending_.kind == SweepFailureKind::None) pending_ = cancelled;
        return;
    }
    fail(cancelled, nowMs);
}

void InstrumentDialogue::fail(SweepFailure failure, std::int64_t nowMs) {
    (void)nowMs;
    // After a good scan, a failure of the restoring commands leaves the sweep
    // as it is (restored() tells); a cancel still ends it.
    if (!points_.empty() && failure.kind != SweepFailureKind::Cancelled) failure = {};
    // With nothing paused there is nothing to restore. A failure during the restore itself must
    // not start another restore.
    if (!paused_ || phase_ == Phase::SendRestore || phase_ == Phase::AwaitRestore) {
        failure_ = std::move(failure);
        finish();
        return;
    }
    // Set the instrument's sweep back without looking at what the shell is in
    // the middle of: a CR ends any half line, and the lines wait in its input
    // while a scan finishes.
    pending_ = std::move(failure);
    // The leading CR ends any half-typed line. The sweep and resume lines then go out in one send,
    // and AwaitRestore waits for the resume reply.
    outgoing_ = "\rsweep " + std::to_string(previous_.start) + " " +
                std::to_string(previous_.stop) + " " + std::to_string(previous_.points) +
                "\rresume\r";
    phase_ = Phase::SendRestore;
    send(outgoing_);
}

bool InstrumentDialogue::checkEcho(std::string_view& body) {
    // outgoing_ ends with CR, which comes back as CR LF.
    const std::string_view command(outgoing_.data(), outgoing_.size() - 1);
    const std::string_view input(input_);
    // The reply must start with the command text and CR LF. For example, outgoing "info\r" needs
    // input starting "info\r\n".
    if (input.size() < command.size() + 2 || input.substr(0, command.size()) != command ||
        input.substr(command.size(), 2) != "\r\n")
        return false;
    // Between the echo and the prompt; the prompt's CR LF belongs to the last line.
    body = input.substr(command.size() + 2, input.size() - command.size() - 2 - shellPrompt.size());
    return true;
}

void InstrumentDialogue::replyComplete(std::int64_t nowMs) {
    const std::string command = outgoing_.substr(0, outgoing_.size() - 1);
    std::string_view body;
    if (!checkEcho(body)) {
        const std::string_view input(input_);
        fail({SweepFailureKind::UnexpectedReply, command, 0,
              printableText(input.substr(0, input.find("\r\n")), 60), 0, 0},
             nowMs);
        return;
    }
    const auto unexpected = [&](std::string_view what) {
        fail({SweepFailureKind::UnexpectedReply, command, 0, printableText(what, 60), 0, 0}, nowMs);
    };
    if (command_ == Command::Scan) {
        // The points are views of the reply's text, kept with the dialogue.
        scanReply_.swap(input_);
        // The scan body is taken again from scanReply_, where the points will live, instead of
        // reusing a view into the string that was just swapped.
        const std::size_t bodyAt = command.size() + 2;
        const std::string_view kept(scanReply_);
        const std::string_view scanBody =
            kept.substr(bodyAt, kept.size() - bodyAt - shellPrompt.size());
        ScanReplyProblem problem;
        if (!checkScanReply(scanBody, grid_, points_, problem)) {
            points_.clear();
            if (problem.shellError) {
                fail({SweepFailureKind::InstrumentRefused, command, 1, problem.text, 0, 0}, nowMs);
            } else {
                fail({SweepFailureKind::BadReplyLine, command, problem.line, problem.text, 0, 0},
                     nowMs);
            }
            return;
        }
        // After a good scan the instrument's former sweep is set back. From here on, points_ is
        // non-empty, so fail clears any later failure.
        sendCommand(Command::SetSweep);
        return;
    }
    splitReplyLines(body, lines_);
    // A reply of exactly one line that reads as a shell error counts as the command being refused.
    const bool oneLine = lines_.size() == 1;
    const bool shellError = oneLine && isShellErrorText(lines_[0]);
    switch (command_) {
        case Command::Info:
            if (lines_.empty() || shellError) return unexpected(body);
            identity_ = readInfoLines(lines_);
            // An identify-only request ends here with no failure and no sweep.
            if (request_.identifyOnly) {
                finish();
                return;
            }
            if (identity_.kind == InstrumentKind::SpectrumAnalyser) {
                fail({SweepFailureKind::SpectrumAnalyser, {}, 0, identity_.board, 0, 0}, nowMs);
                return;
            }
            if (identity_.kind != InstrumentKind::Vna) {
                fail({SweepFailureKind::NotVna, {}, 0, identity_.board, 0, 0}, nowMs);
                return;
            }
            sendCommand(Command::Version);
            return;
        case Command::Version:
            // The version reply fills the firmware only when the info lines gave none.
            if (oneLine && !shellError && identity_.firmware.empty())
                identity_.firmware = printableText(lines_[0], 40);
            sendCommand(Command::Sweep);
            return;
        case Command::Sweep:
            // The sweep reply must be one line that parses; the grid it gives is what the restore
            // later sends back.
            if (!oneLine || !readSweepLine(lines_[0], previous_)) return unexpected(body);
            sendCommand(Command::Cal);
            return;
        case Command::Cal:
            // An empty cal reply is accepted and counts as uncalibrated, like a single line that
            // does not report calibration applied.
            if (lines_.size() > 1 || shellError) return unexpected(body);
            calibrated_ = oneLine && calibrationApplied(lines_[0]);
            sendCommand(Command::Bandwidth);
            return;
        case Command::Bandwidth:
            // Older firmware has no bandwidth command ("bandwidth?").
            if (!oneLine || !readBandwidthLine(lines_[0], bandwidthHertz_)) bandwidthHertz_ = 0;
            // The grid is checked before calibration, so a bad grid is reported even on an
            // uncalibrated instrument.
            if (!chooseGrid()) return;
            if (!calibrated_ && !request_.uncalibrated) {
                fail({SweepFailureKind::NotCalibrated, {}, 0, {}, 0, 0}, nowMs);
                return;
            }
            scanSeconds_ = request_.timeoutSeconds > 0
                               ? request_.timeoutSeconds
                               : scanDeadlineSeconds(grid_.points, bandwidthHertz_);
            sendCommand(Command::Pause);
            return;
        case Command::Pause:
            // Pause must answer with nothing but its echo and the prompt. paused_ is already set,
            // so a failure here still restores.
            if (!body.empty()) return unexpected(body);
            sendCommand(Command::Scan);
            return;
        case Command::SetSweep:
            setSweepAnswered_ = body.empty();
            sendCommand(Command::Resume);
            return;
        case Command::Resume:
            // Restoring counts as done only if both the sweep line and resume came back with empty
            // bodies.
            restored_ = setSweepAnswered_ && body.empty();
            failure_ = pending_;  // a cancel while restoring
            finish();
            return;
        case Command::Scan:
            return;
    }
}

bool InstrumentDialogue::chooseGrid() {
    // A zero in the request keeps the instrument's current value. For example, points 0 with a
    // previous sweep of 101 scans 101 points.
    grid_.start = request_.start != 0 ? request_.start : previous_.start;
    grid_.stop = request_.stop != 0 ? request_.stop : previous_.stop;
    grid_.points = request_.points != 0 ? request_.points : previous_.points;
    SweepFailure refused{SweepFailureKind::GridRefused, {}, 0, {}, 0, 0};
    // Checks run in this order: too few points, more points than the instrument's maximum, then a
    // start that is zero or not below the stop.
    if (grid_.points < 2) {
        refused.detail = "a sweep needs 2 points or more, not " + std::to_string(grid_.points);
    } else if (grid_.points > identity_.maxPoints) {
        refused.detail = std::to_string(grid_.points) +
                         " points are more than the instrument takes (" +
                         std::to_string(identity_.maxPoints) + ")";
    } else if (grid_.start == 0 || grid_.start >= grid_.stop) {
        refused.detail = "the sweep's start (" + hertzText(grid_.start) +
                         ") must lie below its stop (" + hertzText(grid_.stop) + ")";
    } else {
        return true;
    }
    // Called before pause, so a refused grid finishes directly; there is nothing to restore.
    failure_ = refused;
    finish();
    return false;
}

}  // namespace vok
