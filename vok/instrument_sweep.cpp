/*
 * Takes a sweep from a pocket VNA on a USB serial port and saves it as a measurement file, with an
 * optional transcript of the session. runInstrumentSweep checks the destination and any record
 * before touching the instrument; with the device "auto" it runs an identify-only dialogue on each
 * candidate port to find the one VNA. It then drives an InstrumentDialogue over the SerialPort
 * through converse, writes the points with their provenance, and saves them, under the next free
 * number when the measurement's name holds '#'. Saves are serialised by one process-wide mutex.
 * BackgroundSweep runs the same on a thread with an atomic cancel flag, while reportSweep and
 * sweepRows turn an outcome into standard-error lines or panel rows.
 */
#include "vok/instrument_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/printable_name.h"
#include "platform/regular_file.h"
#include "platform/serial_port.h"
#include "platform/usb_serial_ports.h"

namespace vok {

namespace {

// A write the instrument does not take within this long means it is gone.
constexpr std::int64_t writeLimitMs = 2000;
// Names tried for a numbered file, after the highest in use, before giving up
// (others appear only when files are created meanwhile).
constexpr int mostNumbers = 1000;
// The longest number read from a name: nine digits fit an int with room for the next.
constexpr std::size_t longestNumber = 9;

// The session's bytes in both directions with their times, as a text that a
// simulator replays:
//   0.000 > "\r"
//   0.002 < "\r\nch> "
// Times are seconds since the port was opened; the bytes are written with the
// escapes \r \n \t \\ \" and \xHH.
class Transcript {
  public:
    // When not wanted, every method returns at once, so converse runs the same way whether or not
    // a record is kept.
    explicit Transcript(bool wanted) : wanted_(wanted) {}
    bool wanted() const { return wanted_; }

    // Sets the time origin for add, so it must come before the first add; the header names the
    // device.
    void begin(const std::string& device, std::int64_t nowMs) {
        if (!wanted_) return;
        startMs_ = nowMs;
        text_ +=
            "# vok --sweep transcript: seconds since the port was opened, > to the "
            "instrument, < from it\n# device ";
        text_ += device;
        text_ += '\n';
    }
    // Empty chunks make no line. Times are relative to begin: 2 ms after it gives "0.002".
    void add(bool toInstrument, std::string_view bytes, std::int64_t nowMs) {
        if (!wanted_ || bytes.empty()) return;
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", static_cast<double>(nowMs - startMs_) / 1000);
        text_ += time;
        text_ += toInstrument ? " > \"" : " < \"";
        for (const char c : bytes) {
            switch (c) {
                case '\r':
                    text_ += "\\r";
                    break;
                case '\n':
                    text_ += "\\n";
                    break;
                case '\t':
                    text_ += "\\t";
                    break;
                case '\\':
                    text_ += "\\\\";
                    break;
                case '"':
                    text_ += "\\\"";
                    break;
                default:
                    // Printable ASCII (32 to 126) is kept as is; any other byte becomes \xHH, e.g.
                    // 0x1B gives "\x1B".
                    if (static_cast<unsigned char>(c) >= 32 &&
                        static_cast<unsigned char>(c) < 127) {
                        text_ += c;
                    } else {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\x%02X",
                                      static_cast<unsigned char>(c));
                        text_ += escaped;
                    }
            }
        }
        text_ += "\"\n";
    }
    // Closes the transcript with either "the sweep was taken" or the full description of the
    // failure.
    void end(const SweepFailure& failure) {
        if (!wanted_) return;
        text_ += "# end: ";
        text_ += failure.kind == SweepFailureKind::None
                     ? std::string("the sweep was taken")
                     : describeSweepFailure(failure, "the port", udevRuleName);
        text_ += '\n';
    }
    const std::string& text() const { return text_; }

  private:
    bool wanted_;
    std::int64_t startMs_ = 0;
    std::string text_;
};

// Matches the callback of replaceFile and createNewFile; `content` must point to a std::string, as
// saveSweep passes &text.
int writeText(int descriptor, const void* content) {
    const std::string& text = *static_cast<const std::string*>(content);
    return writeFully(descriptor, text.data(), text.size());
}

std::string quoted(const std::string& path) {
    return "'" + printableName(path) + "'";
}

// Runs the dialogue over the port until it ends.
void converse(SerialPort& port, InstrumentDialogue& dialogue, const SweepCancelled& cancelled,
              Transcript& transcript) {
    char buffer[8192];
    bool cancelSeen = false;
    // Also handed to port.read, so a blocking read returns Interrupted on a cancel. cancelSeen
    // makes it true at most once, so the dialogue's own cancel steps then run to their end.
    const auto stop = [&] { return !cancelSeen && cancelled && cancelled(); };
    while (!dialogue.done()) {
        if (stop()) {
            cancelSeen = true;
            // The loop goes on after a cancel because the dialogue may still have steps to send
            // before done().
            dialogue.cancel(steadyMilliseconds());
            continue;
        }
        const DialogueStep& step = dialogue.step();
        int error = 0;
        if (step.want == DialogueWant::Send) {
            transcript.add(true, step.bytes, steadyMilliseconds());
            const PortResult result =
                port.write(step.bytes, steadyMilliseconds() + writeLimitMs, error);
            if (result == PortResult::Done) {
                dialogue.sent(steadyMilliseconds());
            } else {
                // A write that ends without an errno is counted as a timeout.
                dialogue.portFailed(error != 0 ? error : ETIMEDOUT);
            }
            continue;
        }
        std::size_t got = 0;
        const PortResult result =
            port.read(buffer, sizeof buffer, step.deadlineMs, got, error, stop);
        const std::int64_t now = steadyMilliseconds();
        switch (result) {
            case PortResult::Done:
                transcript.add(false, std::string_view(buffer, got), now);
                dialogue.received(std::string_view(buffer, got), now);
                break;
            case PortResult::TimedOut:
                dialogue.timedOut(now);
                break;
            case PortResult::HungUp:
                dialogue.portFailed(error);
                break;
            case PortResult::Interrupted:
                // Only stop() interrupts a read; the next turn of the loop sees it and cancels.
                break;  // the cancel, at the top
        }
    }
}

// Busy carries the holder's process and program, which findInstrument and describeSweepFailure use
// to name who has the port.
SweepFailure openingFailure(PortOpening opening, int error, const PortHolder& holder) {
    SweepFailure failure;
    failure.error = error;
    switch (opening) {
        case PortOpening::Opened:
            break;
        case PortOpening::NotSerialPort:
            failure.kind = SweepFailureKind::NotSerialPort;
            break;
        case PortOpening::Denied:
            failure.kind = SweepFailureKind::PortDenied;
            break;
        case PortOpening::Busy:
            failure.kind = SweepFailureKind::PortBusy;
            failure.process = holder.process;
            failure.detail = holder.program;
            break;
        case PortOpening::Failed:
            failure.kind = SweepFailureKind::PortUnavailable;
            break;
    }
    return failure;
}

// `auto`: the one port of the family's USB id whose info names a VNA.
SweepFailure findInstrument(const SweepSettings& settings, const SweepCancelled& cancelled,
                            std::string& device) {
    // Lists only ports with the instrument family's vendor and product id, found under the
    // settings' sysfs and device roots.
    const std::vector<UsbSerialPort> ports = findUsbSerialPorts(
        settings.sysfsRoot, settings.deviceRoot, instrumentVendorId, instrumentProductId);
    SweepFailure failure;
    if (ports.empty()) {
        failure.kind = SweepFailureKind::NoInstrumentFound;
        failure.detail = std::string("no pocket VNA found: no serial port of USB id ") +
                         instrumentVendorId + ":" + instrumentProductId +
                         " (is it plugged in and switched on?)";
        return failure;
    }
    std::string found;
    int instruments = 0;
    // Every candidate is opened and asked to identify itself; each adds "name: what" to the list
    // shown when not exactly one VNA is found.
    for (const UsbSerialPort& candidate : ports) {
        std::string what;
        SerialPort port;
        int error = 0;
        const PortOpening opening = port.open(candidate.devicePath, error);
        if (opening != PortOpening::Opened) {
            const SweepFailure problem = openingFailure(opening, error, port.holder());
            // A busy port names its holder when the process is known; a denied one says so; other
            // failures give the system's error text.
            what = problem.kind == SweepFailureKind::PortBusy
                       ? (problem.process > 0 ? "in use by " + printableName(problem.detail)
                                              : std::string("held by another program"))
                   : problem.kind == SweepFailureKind::PortDenied ? "permission denied"
                                                                  : std::strerror(error);
        } else {
            SweepRequest identify;
            identify.identifyOnly = true;
            InstrumentDialogue dialogue(identify, steadyMilliseconds());
            // The identifying dialogues are kept out of any record.
            Transcript none(false);
            converse(port, dialogue, cancelled, none);
            // A cancel during the search ends it at once, without trying the other ports.
            if (dialogue.failure().kind == SweepFailureKind::Cancelled) return dialogue.failure();
            if (!dialogue.succeeded()) {
                what = shortSweepFailure(dialogue.failure());
                // Shifts the first letter from upper to lower case for the parenthesised list,
                // e.g. "Timed out" becomes "timed out".
                what[0] = static_cast<char>(what[0] - 'A' + 'a');
            } else {
                const InstrumentIdentity& identity = dialogue.identity();
                what = identity.board;
                if (identity.kind == InstrumentKind::Vna) {
                    ++instruments;
                    // Keeps the last VNA's path; it is used only when it is the only one.
                    device = candidate.devicePath;
                } else if (identity.kind == InstrumentKind::SpectrumAnalyser) {
                    what += ", a spectrum analyser";
                } else {
                    what += ", no VNA";
                }
            }
        }
        if (!found.empty()) found += "; ";
        found += printableName(candidate.name) + ": " + what;
    }
    // Exactly one VNA succeeds with `device` set; none gives NoInstrumentFound, two or more give
    // SeveralInstruments, e.g. "2 pocket VNAs found (...): name one instead of auto".
    if (instruments == 1) return failure;
    failure.kind = instruments == 0 ? SweepFailureKind::NoInstrumentFound
                                    : SweepFailureKind::SeveralInstruments;
    failure.detail = instruments == 0 ? "no pocket VNA found (" + found + ")"
                                      : std::to_string(instruments) + " pocket VNAs found (" +
                                            found + "): name one instead of auto";
    return failure;
}

// The folder the file goes into must take it, before the instrument is swept.
SweepFailure checkDestination(const SweepSettings& settings) {
    SweepFailure failure;
    // The kind starts as SaveFailed so every early return carries it; only the end sets None.
    failure.kind = SweepFailureKind::SaveFailed;
    const std::string& path = settings.measurement;
    const std::size_t slash = path.rfind('/');
    // "data/m#.s1p" gives the folder "data/", a name without a slash ".": it needs write and
    // search permission.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        failure.detail = "cannot create " + quoted(path) + ": " + std::strerror(errno);
        return failure;
    }
    struct stat status {};
    // A numbered name is not checked with stat, as the file it will become is not known yet; a
    // directory gets the EISDIR text.
    if (!isNumberedName(path) && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        failure.detail = "cannot create " + quoted(path) + ": " +
                         (S_ISDIR(status.st_mode) ? std::strerror(EISDIR)
                                                  : "not a regular file, and a sweep is kept "
                                                    "only in a file");
        return failure;
    }
    if (!settings.results.empty() &&
        (settings.results == path || (!isNumberedName(path) && sameFile(settings.results, path)))) {
        failure.detail = quoted(settings.results) + " is the file the sweep is saved in";
        return failure;
    }
    failure.kind = SweepFailureKind::None;
    return failure;
}

// The time of the sweep in UTC, "YYYY-MM-DD HH:MM:SS", for the file's provenance.
std::string utcNow() {
    const time_t now = ::time(nullptr);
    tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Saves the text: over the file, or under the number after the highest in
// use by the measurement's name or, when they are numbered too, the results'.
// `resultsPath` is the results' name for that number.
SweepFailure saveSweep(const SweepSettings& settings, const std::string& text,
                       std::string& savedPath, std::string& resultsPath) {
    const std::string& pattern = settings.measurement;
    SweepFailure failure;
    ReplaceFailure problem;
    // Held across choosing and creating the name, so two sweeps in one process never take the same
    // number.
    std::lock_guard lock(sweepSaveMutex());
    if (!isNumberedName(pattern)) {
        const ReplaceOutcome outcome =
            replaceFile(pattern, writeText, &text, Durability::KeptOutsideTemporary, problem);
        if (outcome == ReplaceOutcome::Replaced) {
            savedPath = pattern;
            resultsPath = settings.results;
            return failure;
        }
        // A path that is no regular file is reported as "create" with EINVAL.
        if (outcome == ReplaceOutcome::NotRegular) problem = {"create", EINVAL};
    } else {
        const bool numberedResults = isNumberedName(settings.results);
        // Starts after the highest number in use, counting the results' names too when numbered:
        // with m3.s1p and m7.s1p present, m8.s1p is tried first.
        int number = highestNumberInUse(pattern);
        if (numberedResults) number = std::max(number, highestNumberInUse(settings.results));
        for (int tries = 0; tries < mostNumbers; ++tries) {
            ++number;
            const std::string path = numberedPath(pattern, number);
            const std::string results =
                numberedResults ? numberedPath(settings.results, number) : settings.results;
            struct stat status {};
            // Never over what exists, the results' name included.
            if (::lstat(path.c_str(), &status) == 0 ||
                (numberedResults && ::lstat(results.c_str(), &status) == 0))
                continue;
            const ReplaceOutcome outcome =
                createNewFile(path, writeText, &text, Durability::KeptOutsideTemporary, problem);
            if (outcome == ReplaceOutcome::Replaced) {
                savedPath = path;
                resultsPath = results;
                return failure;
            }
            // EEXIST means the name was created meanwhile, so the next number is tried; any other
            // error ends the save.
            if (problem.error != EEXIST) {
                failure.kind = SweepFailureKind::SaveFailed;
                failure.detail = std::string("cannot ") + problem.action + " " + quoted(path) +
                                 ": " + std::strerror(problem.error);
                return failure;
            }
        }
        // All mostNumbers names were taken: reported as "create" with EEXIST on the pattern.
        problem = {"create", EEXIST};
    }
    failure.kind = SweepFailureKind::SaveFailed;
    failure.detail = std::string("cannot ") + problem.action + " " + quoted(pattern) + ": " +
                     std::strerror(problem.error);
    return failure;
}

// Opened without waiting (a FIFO nobody reads is refused, not waited for),
// and not as a controlling terminal.
constexpr int recordFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A record begins before anything is sent: a name that cannot be created is
// found out while the instrument is still untouched.
SweepFailure beginRecord(const std::string& path) {
    SweepFailure failure;
    // O_TRUNC empties a record from an earlier session; the file is closed at once and reopened by
    // addToRecord.
    const int descriptor = ::open(path.c_str(), recordFlags | O_TRUNC, 0666);
    if (descriptor >= 0) {
        ::close(descriptor);
        return failure;
    }
    failure.kind = SweepFailureKind::SaveFailed;
    failure.detail = "cannot create the record " + quoted(path) + ": " + std::strerror(errno);
    return failure;
}

// Each sweep of a session is added to the record as it ends.
void addToRecord(const std::string& path, const Transcript& transcript, SweepOutcome& outcome) {
    const std::string& text = transcript.text();
    const int descriptor = ::open(path.c_str(), recordFlags | O_APPEND, 0666);
    // errno is taken right after open, before anything else can change it.
    int error = errno;
    if (descriptor >= 0) {
        ::fcntl(descriptor, F_SETFL, O_APPEND);
        error = writeFully(descriptor, text.data(), text.size());
        // A failed close counts only when the write itself succeeded.
        if (::close(descriptor) != 0 && error == 0) error = errno;
        if (error == 0) return;
    }
    // A record that cannot be written does not fail the sweep; reportSweep prints the problem
    // apart.
    outcome.recordProblem = "cannot write the record " + quoted(path) + ": " + std::strerror(error);
}

}  // namespace

std::mutex& sweepSaveMutex() {
    static std::mutex mutex;
    return mutex;
}

bool isNumberedName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Only a '#' in the last path component counts: "a#b/m.s1p" is not numbered.
    return path.find('#', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

std::string numberedPath(const std::string& pattern, int number) {
    const std::size_t mark = pattern.rfind('#');
    // Replaces the last '#': "m#.s1p" with 12 gives "m12.s1p". A plain name comes back unchanged.
    if (mark == std::string::npos || !isNumberedName(pattern)) return pattern;
    return pattern.substr(0, mark) + std::to_string(number) + pattern.substr(mark + 1);
}

int highestNumberInUse(const std::string& pattern) {
    if (!isNumberedName(pattern)) return 0;
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const std::size_t mark = name.rfind('#');
    const std::string_view before = std::string_view(name).substr(0, mark);
    const std::string_view after = std::string_view(name).substr(mark + 1);
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) return 0;  // the names are then tried from 1 on
    int highest = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view found = entry->d_name;
        // A name must be longer than the text around '#': for "run#.s1p", "run12.s1p" gives 12,
        // "run.s1p" is skipped.
        if (found.size() <= before.size() + after.size() ||
            found.substr(0, before.size()) != before ||
            found.substr(found.size() - after.size()) != after)
            continue;
        const std::string_view digits =
            found.substr(before.size(), found.size() - before.size() - after.size());
        int number = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Skips more than nine digits (no overflow), signs, and trailing non-digits such as
        // "run1x.s1p"; the size check above ensures digits[0] exists.
        if (digits.size() > longestNumber || read.ec != std::errc() ||
            read.ptr != digits.data() + digits.size() || digits[0] == '-' || digits[0] == '+')
            continue;
        highest = std::max(highest, number);
    }
    ::closedir(entries);
    return highest;
}

std::optional<ProbeGeometry> probeToCarry(const ProbeGeometry& probe) {
    // A probe is carried only when probeFault finds nothing wrong with it.
    if (probeFault(probe) != ProbeFault::None) return std::nullopt;
    return probe;
}

SweepOutcome runInstrumentSweep(const SweepSettings& settings, const SweepCancelled& cancelled) {
    SweepOutcome outcome;
    // The destination and the record are checked before the instrument is touched, so a bad name
    // leaves it untouched.
    outcome.failure = checkDestination(settings);
    if (outcome.failure.kind != SweepFailureKind::None) return outcome;
    // With addToRecord the session appends to an existing record instead of starting it anew.
    if (!settings.recordPath.empty() && !settings.addToRecord) {
        outcome.failure = beginRecord(settings.recordPath);
        if (outcome.failure.kind != SweepFailureKind::None) return outcome;
    }

    outcome.device = settings.device;
    if (settings.device == "auto") {
        outcome.failure = findInstrument(settings, cancelled, outcome.device);
        if (outcome.failure.kind != SweepFailureKind::None) return outcome;
    }

    SerialPort port;
    int error = 0;
    const PortOpening opening = port.open(outcome.device, error);
    if (opening != PortOpening::Opened) {
        outcome.failure = openingFailure(opening, error, port.holder());
        return outcome;
    }
    Transcript transcript(!settings.recordPath.empty());
    transcript.begin(outcome.device, steadyMilliseconds());
    InstrumentDialogue dialogue(settings.request, steadyMilliseconds());
    converse(port, dialogue, cancelled, transcript);
    // The port is closed before writing and saving the file.
    port.close();

    // Everything the dialogue learned is copied even on failure, so reportSweep and sweepRows can
    // describe it.
    outcome.failure = dialogue.failure();
    outcome.identity = dialogue.identity();
    outcome.grid = dialogue.grid();
    outcome.previousGrid = dialogue.previousGrid();
    outcome.calibrated = dialogue.calibrated();
    outcome.interpolatesCalibration = dialogue.interpolatesCalibration();
    outcome.restored = dialogue.restored();
    outcome.bandwidthHertz = dialogue.bandwidthHertz();
    transcript.end(outcome.failure);
    // The record is written whether or not the sweep succeeded.
    if (transcript.wanted()) addToRecord(settings.recordPath, transcript, outcome);
    if (!dialogue.succeeded()) return outcome;
    // A cancel that arrives after a successful dialogue still keeps the sweep from being saved.
    if (cancelled && cancelled()) {
        outcome.failure.kind = SweepFailureKind::Cancelled;
        return outcome;
    }

    std::string text;
    // Points into outcome and settings; only used by writeInstrumentFileText within this call.
    const SweepProvenance provenance{utcNow(), &outcome.identity, outcome.calibrated,
                                     outcome.bandwidthHertz,
                                     settings.probe ? &*settings.probe : nullptr};
    writeInstrumentFileText(dialogue.points(), provenance, text);
    outcome.failure = saveSweep(settings, text, outcome.savedPath, outcome.resultsPath);
    return outcome;
}

// A record problem is printed first; a failure then ends the report, and the notes on calibration
// and restoring come only without failure and when `notes` is set.
void reportSweep(const SweepOutcome& outcome, const SweepSettings& settings, bool notes) {
    if (!outcome.recordProblem.empty())
        std::fprintf(stderr, "vok: %s\n", outcome.recordProblem.c_str());
    if (outcome.failure.kind != SweepFailureKind::None) {
        const std::string line = describeSweepFailure(
            outcome.failure, outcome.device.empty() ? settings.device : outcome.device,
            udevRuleName);
        std::fprintf(stderr, "vok: %s\n", line.c_str());
        return;
    }
    if (!notes) return;
    if (outcome.interpolatesCalibration) {
        const InstrumentGrid& was = outcome.previousGrid;
        const InstrumentGrid& is = outcome.grid;
        std::fprintf(stderr,
                     "vok: the instrument interpolates its calibration: it was calibrated for its "
                     "sweep %s-%s of %d points (probably), this one is %s-%s of %d\n",
                     hertzText(was.start).c_str(), hertzText(was.stop).c_str(), was.points,
                     hertzText(is.start).c_str(), hertzText(is.stop).c_str(), is.points);
    }
    if (!outcome.restored)
        std::fprintf(stderr,
                     "vok: the instrument's own sweep could not be set back to %s-%s of %d "
                     "points\n",
                     hertzText(outcome.previousGrid.start).c_str(),
                     hertzText(outcome.previousGrid.stop).c_str(), outcome.previousGrid.points);
}

BackgroundSweep::BackgroundSweep(SweepSettings settings) : settings_(std::move(settings)) {}

// Setting cancel_ makes converse's stop() true, so destruction waits for the dialogue's cancel
// steps to end.
BackgroundSweep::~BackgroundSweep() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

// Refuses while a sweep runs. A finished thread is joined before thread_ is assigned, since
// assigning to a joinable std::thread calls std::terminate.
bool BackgroundSweep::start(std::optional<ProbeGeometry> probe) {
    if (running_) return false;
    if (thread_.joinable()) thread_.join();
    // The probe goes into settings_ before the thread starts, as the thread reads settings_.
    settings_.probe = probe;
    cancel_ = false;
    running_ = true;
    startMs_ = steadyMilliseconds();
    thread_ = std::thread([this] {
        SweepOutcome outcome = runInstrumentSweep(settings_, [this] { return cancel_.load(); });
        {
            std::lock_guard lock(mutex_);
            outcome_ = std::move(outcome);
        }
        // Set only after the outcome is stored under the mutex.
        running_ = false;
    });
    return true;
}

int BackgroundSweep::seconds() const {
    // Whole seconds since start, rounded down.
    return static_cast<int>((steadyMilliseconds() - startMs_) / 1000);
}

SweepOutcome BackgroundSweep::outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

std::string instrumentRowText(const SweepOutcome& outcome, int columns) {
    const InstrumentGrid& grid = outcome.grid;
    const std::string sweep =
        hertzText(grid.start) + "-" + hertzText(grid.stop) + " " + std::to_string(grid.points);
    const std::string& board = outcome.identity.board;
    const std::string& firmware = outcome.identity.firmware;
    const auto fits = [columns](const std::string& text) {
        return static_cast<int>(text.size()) <= columns;
    };
    // Tries board, firmware and sweep, then board and sweep; otherwise the board is cut to fit,
    // e.g. with 20 columns and a 14-character sweep it keeps 5 characters, and with no room the
    // sweep itself is cut.
    if (!firmware.empty() && fits(board + " " + firmware + " " + sweep))
        return board + " " + firmware + " " + sweep;
    if (fits(board + " " + sweep)) return board + " " + sweep;
    const int room = columns - static_cast<int>(sweep.size()) - 1;
    if (room <= 0) return sweep.substr(0, static_cast<std::size_t>(columns));
    return board.substr(0, static_cast<std::size_t>(room)) + " " + sweep;
}

SweepRows sweepRows(const SweepOutcome& outcome, int columns) {
    SweepRows rows;
    const SweepFailureKind kind = outcome.failure.kind;
    // A lost or unavailable port gives the short failure with a colon above the plug-in row, shown
    // as a warning.
    if (kind == SweepFailureKind::WentAway || kind == SweepFailureKind::PortUnavailable) {
        rows.notice = shortSweepFailure(outcome.failure) + ":";
        rows.instrument = plugInRow;
        rows.warning = true;
        return rows;
    }
    if (kind != SweepFailureKind::None) rows.notice = shortSweepFailure(outcome.failure);
    // Without a VNA's identity there is no instrument row, only the notice when there is a
    // failure.
    if (outcome.identity.kind != InstrumentKind::Vna) return rows;
    if (kind == SweepFailureKind::None && outcome.interpolatesCalibration) {
        rows.instrument = interpolatedRow;
        rows.warning = true;
    } else {
        rows.instrument = instrumentRowText(outcome, columns);
    }
    return rows;
}

}  // namespace vok
