// The instrument's shell from the outside, as the public firmware sources of
// the family print it: written independently of vok's own reading of it.
#include "tests/support/instrument_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tests/support/typical_probe.h"

namespace {

// A monotonic clock, so quiet periods are not disturbed by changes of the wall clock.
long long nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Zero and negative waits return at once; fractions of a millisecond are kept to the microsecond,
// as emit's 0.3 ms pause needs.
void sleepMs(double ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

// Raw here means no echo, no line editing or signals, no CR-to-NL or flow control on input and no
// output processing. A failed tcgetattr counts as not raw.
bool isRaw(int descriptor) {
    termios t{};
    if (::tcgetattr(descriptor, &t) != 0) return false;
    return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (t.c_iflag & (ICRNL | IXON)) == 0 &&
           (t.c_oflag & OPOST) == 0;
}

// line_ keeps at most one character less than this: 47 or 63.
int maxLineLength(InstrumentDialect dialect) {
    return dialect == InstrumentDialect::Original ? 48 : 64;
}

int maxPoints(InstrumentDialect dialect) {
    return dialect == InstrumentDialect::Original ? 101 : 401;
}

// The firmware's atoi for unsigned numbers: digits up to the first other character.
std::uint32_t firmwareNumber(const std::string& text) {
    // "12abc" gives 12; "-5" and "" give 0. There is no overflow check, so long digit strings wrap
    // modulo 2^32 as unsigned arithmetic does.
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// delta is the whole-hertz step and error the remainder, spread over the points with rounding.
// Traced for start 0, stop 10, 4 points: n 3, delta 3, error 1; point 1 is 3 + (1 + 1) / 3 = 3,
// point 2 is 6 + (1 + 2) / 3 = 7, point 3 is 9 + (1 + 3) / 3 = 10, so the last point lands on
// stop.
std::uint32_t gridPoint(std::uint32_t start, std::uint32_t stop, int points, int i) {
    // set_frequencies / getFrequency of the firmware, in its 32-bit arithmetic.
    const std::uint32_t span = stop - start;
    const std::uint32_t n = static_cast<std::uint32_t>(points - 1);
    const std::uint32_t delta = span / n;
    const std::uint32_t error = span % n;
    const std::uint32_t index = static_cast<std::uint32_t>(i);
    return start + delta * index + (n / 2 + error * index) / n;
}

// spectrumAnalyser is checked before the dialect; H4 and H4Question share the last set. The lines
// carry no line ends: execute adds CR LF to each.
std::vector<std::string> infoLines(const SimulatorSetup& setup) {
    if (setup.spectrumAnalyser) {
        return {"tinySA",
                "2019-2020 Copyright @Erik Kaashoek",
                "2016-2020 Copyright @edy555",
                "SW licensed under GPL. See: https://github.com/erikkaashoek/tinySA",
                "Version: tinySA_v1.3-311",
                "Build Time: Jan  5 2023 - 10:12:40",
                "Kernel: 4.0.0",
                "Compiler: GCC 7.2.1 20170904 (release)",
                "Architecture: ARMv6-M Core Variant: Cortex-M0",
                "Port Info: Preemption through NMI",
                "Platform: STM32F072xB Entry Level Medium Density devices"};
    }
    if (setup.dialect == InstrumentDialect::Original) {
        return {"NanoVNA",
                "2016-2020 Copyright @edy555",
                "Licensed under GPL. See: https://github.com/ttrftech/NanoVNA",
                "Version: 0.8.0",
                "Build Time: Mar 21 2020 - 23:06:17",
                "Kernel: 4.0.0",
                "Compiler: GCC 8.3.1 20190703 (release)",
                "Architecture: ARMv6-M Core Variant: Cortex-M0",
                "Port Info: Preemption through NMI",
                "Platform: STM32F072xB Entry Level Medium Density devices"};
    }
    return {"NanoVNA-H 4",
            "2019-2024 Copyright @DiSlord (based on @edy555 source)",
            "Licensed under GPL.",
            "  https://github.com/DiSlord/NanoVNA-D",
            "Donate support:",
            "  https://paypal.me/DiSlord",
            "Version: 1.2.40 [p:401, IF:12k, ADC:384k, Lcd:480x320]",
            "Build Time: Aug 12 2024 - 19:21:51",
            "Kernel: 4.0.0",
            "Compiler: GCC 8.3.1 20190703 (release)",
            "Architecture: ARMv7E-M Core Variant: Cortex-M4F",
            "Port Info: Advanced kernel mode",
            "Platform: STM32F303xC Analog & DSP"};
}

// One entry of a recorded transcript.
struct ReplayEntry {
    // Seconds from the start of the transcript; toInstrument is true for '>' lines, the host's
    // bytes.
    double seconds = 0;
    bool toInstrument = false;
    std::string bytes;
};

// Each line reads as seconds, a direction and a quoted byte string with the escapes \r, \n, \t and
// \xHH; any other escaped character stands for itself. Blank and '#' lines are skipped. On
// failure, problem names the 1-based line. Traced: 0.5 > "info\r" gives seconds 0.5, toInstrument
// and the bytes info plus CR.
bool parseTranscript(const std::string& text, std::vector<ReplayEntry>& entries,
                     std::string& problem) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        ReplayEntry entry;
        char direction = 0;
        int used = 0;
        // %n is reached only after the opening quote matched, so used stays 0 on a line without
        // one and the line is rejected.
        if (std::sscanf(line.c_str(), "%lf %c \"%n", &entry.seconds, &direction, &used) < 2 ||
            used == 0 || (direction != '>' && direction != '<')) {
            problem = "transcript line " + std::to_string(number) + " is not a byte line";
            return false;
        }
        entry.toInstrument = direction == '>';
        std::size_t at = static_cast<std::size_t>(used);
        bool closed = false;
        while (at < line.size()) {
            const char c = line[at++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c != '\\') {
                entry.bytes += c;
                continue;
            }
            // A backslash at the very end leaves closed false, so the line counts as having no
            // closing quote.
            if (at >= line.size()) break;
            const char e = line[at++];
            switch (e) {
                case 'r':
                    entry.bytes += '\r';
                    break;
                case 'n':
                    entry.bytes += '\n';
                    break;
                case 't':
                    entry.bytes += '\t';
                    break;
                case 'x':
                    // A \x with fewer than two characters left adds nothing; the loop then goes on
                    // with what remains.
                    if (at + 2 > line.size()) break;
                    entry.bytes += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
                    at += 2;
                    break;
                default:
                    entry.bytes += e;
            }
        }
        if (!closed) {
            problem = "transcript line " + std::to_string(number) + " has no closing quote";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

InstrumentSimulator::InstrumentSimulator(const SimulatorSetup& setup) : setup_(setup) {
    // A rodSpacing of 0 means no probe was given, and the typical probe takes its place in the
    // simulator's own copy of the setup.
    if (setup_.probe.rodSpacing == 0) setup_.probe = typicalProbe();
    // With cookedAtStart, initial stays null and openpty leaves the terminal at its default
    // settings.
    termios settings{};
    termios* initial = nullptr;
    if (!setup_.cookedAtStart) {
        // The instrument's side in raw mode: what it writes before the host
        // opens the port must not come back to it as input.
        ::cfmakeraw(&settings);
        initial = &settings;
    }
    char name[256] = {};
    // On failure both descriptors are -1, ready() is false and no thread starts, so the destructor
    // has nothing to join or close.
    if (::openpty(&master_, &slave_, name, initial, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    // The slave's name: the path the program under test opens.
    devicePath_ = name;
    // The programs under test must not hold the instrument's side open.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Others may open it too (a test runs vok as another user).
    ::fchmod(slave_, 0666);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // All state is set before the thread starts, since run reads it from the first moment; touch
    // lets waitUntilQuiet count quiet from construction.
    state_.start = setup_.start;
    state_.stop = setup_.stop;
    state_.points = setup_.points;
    touch();
    thread_ = std::thread([this] { run(); });
}

InstrumentSimulator::~InstrumentSimulator() {
    // The thread's loops check stop_ at least every 20 ms, so the join ends soon; the descriptors
    // close only after it, because the thread still uses master_. master_ is already -1 after a
    // hang-up.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

InstrumentSimulator::State InstrumentSimulator::state() const {
    std::lock_guard lock(mutex_);
    State copy = state_;
    // rawNow is sampled at the time of the call; the rest is copied under the lock.
    copy.rawNow = slave_ >= 0 && isRaw(slave_);
    return copy;
}

// Polls every 10 ms; true once no scan is running and the last byte in either direction is at
// least quietMs old, false if limitMs passes first.
bool InstrumentSimulator::waitUntilQuiet(int quietMs, int limitMs) const {
    const long long end = nowMs() + limitMs;
    while (nowMs() < end) {
        if (!sweeping_ && nowMs() - lastActivityMs_.load() >= quietMs) return true;
        sleepMs(10);
    }
    return false;
}

void InstrumentSimulator::touch() {
    lastActivityMs_ = nowMs();
}

vok::Complex InstrumentSimulator::reflectionAt(const SimulatorSetup& setup, std::uint32_t hertz) {
    const vok::ProbeGeometry probe = setup.probe.rodSpacing == 0 ? typicalProbe() : setup.probe;
    return vok::probeReflection(probe, setup.soil, hertz / 1e6);
}

// Traced: 0.5f gives whole 0, fraction 500000000 and "0.500000000"; -1.25f gives "-1.250000000".
// If the rounded fraction reaches 10^9 it carries into the whole part, so exactly nine digits
// print.
std::string InstrumentSimulator::firmwareFloat(float value) {
    std::string out;
    if (value < 0) {
        out += '-';
        value = -value;
    }
    // Negative infinity keeps its '-' before the byte.
    if (value == INFINITY) return out + '\x19';
    // ftoa of the firmware's chprintf: the integer part as uint32, the
    // fraction scaled in float and rounded (+0.5 in double), 9 digits.
    const std::uint32_t multi = 1000000000u;
    std::uint32_t whole = static_cast<std::uint32_t>(value);
    const float scaled = (value - static_cast<float>(whole)) * static_cast<float>(multi);
    std::uint32_t fraction = static_cast<std::uint32_t>(static_cast<double>(scaled) + 0.5);
    if (fraction >= multi) {
        fraction -= multi;
        ++whole;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%u.%09u", whole, fraction);
    return out + text;
}

// Timeout, error and end of file all return 0; any byte read counts as activity.
int InstrumentSimulator::waitForInput(char* buffer, std::size_t capacity, int waitMs) {
    pollfd wait{master_, POLLIN, 0};
    if (::poll(&wait, 1, waitMs) <= 0) return 0;
    const ssize_t got = ::read(master_, buffer, capacity);
    if (got > 0) touch();
    return got > 0 ? static_cast<int>(got) : 0;
}

// master_ is non-blocking: a full buffer gives EAGAIN and a wait of up to 20 ms for room. Stop,
// hang-up or another error return false, possibly after part of the text was written.
bool InstrumentSimulator::writeAll(std::string_view text) {
    while (!text.empty()) {
        if (stop_ || hungUp_) return false;
        const ssize_t written = ::write(master_, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            touch();
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd wait{master_, POLLOUT, 0};
        ::poll(&wait, 1, 20);
    }
    return true;
}

// Silence and hang-up drop all output. Pieces splits text into 1 to 7 bytes by a linear
// congruential sequence seeded the same in every simulator, so a run's piece sizes repeat; about
// one piece in eight is followed by a pause.
bool InstrumentSimulator::emit(std::string_view text) {
    if (silent_ || hungUp_) return false;
    if (setup_.fault != InstrumentFault::Pieces) return writeAll(text);
    while (!text.empty()) {
        pieceSeed_ = pieceSeed_ * 1103515245u + 12345u;
        const std::size_t piece = std::min<std::size_t>(1 + (pieceSeed_ >> 16) % 7, text.size());
        if (!writeAll(text.substr(0, piece))) return false;
        text.remove_prefix(piece);
        // A pause now and then, so that the pieces arrive as pieces.
        if ((pieceSeed_ >> 8) % 8 == 0) sleepMs(0.3);
    }
    return true;
}

void InstrumentSimulator::run() {
    if (!setup_.replay.empty()) {
        replay();
    } else {
        simulate();
    }
}

void InstrumentSimulator::simulate() {
    // Without prompts the banner is not sent either.
    const bool prompts =
        setup_.fault != InstrumentFault::OtherFamily && setup_.fault != InstrumentFault::NoPrompt;
    if (setup_.banner && prompts) emit("\r\nNanoVNA Shell\r\nch> ");
    // The stale lines go through writeAll, not emit, in 97-byte chunks 1.5 ms apart, so the Pieces
    // split does not apply to them.
    if (setup_.fault == InstrumentFault::StaleOutput) {
        // What an earlier program's scan still sends: some hundred lines,
        // in pieces with short gaps, and the prompt.
        std::string stale = "scan 50000 900000000 101 3\r\n";
        for (int i = 0; i < 101; ++i) {
            const std::uint32_t f = gridPoint(50000, 900000000, 101, i);
            stale += std::to_string(f) + " 0.512345678 -0.223456789 \r\n";
        }
        stale += "ch> ";
        for (std::size_t at = 0; at < stale.size(); at += 97) {
            writeAll(std::string_view(stale).substr(at, 97));
            sleepMs(1.5);
        }
    }
    char buffer[4096];
    while (!stop_ && !hungUp_) {
        const int got = waitForInput(buffer, sizeof buffer, 20);
        // Each printable byte is echoed; a CR ends the line with CR LF, runs the command and
        // prints the next prompt.
        for (int i = 0; i < got && !hungUp_; ++i) {
            const char c = buffer[i];
            if (setup_.fault == InstrumentFault::NoPrompt || silent_) continue;
            if (setup_.fault == InstrumentFault::OtherFamily) {
                if (c == '\r') emit("2");
                continue;
            }
            if (c == '\r') {
                emit("\r\n");
                const std::string line = line_;
                line_.clear();
                execute(line);
                emit("ch> ");
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20) continue;  // LF and other control bytes
            emit(std::string_view(&c, 1));
            // The echo goes on past the limit while the stored line stops, so the cut shows in the
            // executed command only.
            if (static_cast<int>(line_.size()) < maxLineLength(setup_.dialect) - 1) line_ += c;
        }
    }
}

// Records every non-empty line under the lock, with the raw state at the first one. An empty line
// is answered with "?" only in H4Question.
void InstrumentSimulator::execute(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string word; split >> word;) words.push_back(word);
    {
        std::lock_guard lock(mutex_);
        if (state_.commands.empty() && !line.empty()) state_.rawAtFirstCommand = isRaw(slave_);
        if (!line.empty()) state_.commands.push_back(line);
    }
    if (words.empty()) {
        if (setup_.dialect == InstrumentDialect::H4Question) emit("?\r\n");
        return;
    }
    // More than five words means more than four arguments after the command.
    if (words.size() > 5) {
        emit("too many arguments, max 4\r\n");
        return;
    }
    const std::string& name = words[0];
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    const bool original = setup_.dialect == InstrumentDialect::Original;
    if (name == "info") {
        for (const std::string& text : infoLines(setup_)) emit(text + "\r\n");
    } else if (name == "version") {
        emit(setup_.spectrumAnalyser ? "tinySA_v1.3-311\r\n"
             : original              ? "0.8.0\r\n"
                                     : "1.2.40\r\n");
    } else if (name == "sweep") {
        if (arguments.empty()) {
            // state() takes mutex_, so it is called here outside any lock. Original prints start
            // and stop signed, so values above 2^31 print negative.
            const State now = state();
            char text[64];
            if (original) {  // printed signed
                std::snprintf(text, sizeof text, "%d %d %d\r\n", static_cast<int>(now.start),
                              static_cast<int>(now.stop), now.points);
            } else {
                std::snprintf(text, sizeof text, "%u %u %d\r\n", now.start, now.stop, now.points);
            }
            emit(text);
        } else if (arguments.size() > 3) {
            emit("usage: sweep {start(Hz)} [stop(Hz)] [points]\r\n");
        } else {
            std::lock_guard lock(mutex_);
            // Start and stop are taken unchecked; points outside 1 to the dialect's maximum leave
            // the old count.
            state_.start = firmwareNumber(arguments[0]);
            if (arguments.size() >= 2) state_.stop = firmwareNumber(arguments[1]);
            if (arguments.size() >= 3) {
                const int points = static_cast<int>(firmwareNumber(arguments[2]));
                if (points >= 1 && points <= maxPoints(setup_.dialect)) state_.points = points;
            }
        }
    } else if (name == "cal") {
        emit(setup_.calibrated ? "load open short thru isoln Es Er Et cal'ed \r\n" : "\r\n");
    } else if (name == "bandwidth" && !original) {
        // Index 0 gives 1000 Hz, 1 gives 500, 3 gives 250.
        const int hertz = 1000 / (setup_.bandwidthIndex + 1);
        emit("bandwidth " + std::to_string(setup_.bandwidthIndex) + " (" + std::to_string(hertz) +
             "Hz)\r\n");
    } else if (name == "pause") {
        std::lock_guard lock(mutex_);
        state_.paused = true;
    } else if (name == "resume") {
        std::lock_guard lock(mutex_);
        state_.paused = false;
    } else if (name == "scan") {
        scan(arguments);
    } else {
        emit(name + "?\r\n");
    }
}

void InstrumentSimulator::scan(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2 || arguments.size() > 4) {
        emit("usage: scan {start(Hz)} {stop(Hz)} [points] [outmask]\r\n");
        return;
    }
    const std::uint32_t start = firmwareNumber(arguments[0]);
    const std::uint32_t stop = firmwareNumber(arguments[1]);
    // A zero, non-numeric or reversed range is refused before any state changes.
    if (start == 0 || stop == 0 || start > stop) {
        emit("frequency range is invalid\r\n");
        return;
    }
    // Without a third argument the current sweep's points are used.
    int points = state().points;
    if (arguments.size() >= 3) {
        points = static_cast<int>(firmwareNumber(arguments[2]));
        if (points == 0 || points > maxPoints(setup_.dialect)) {
            emit("sweep points exceeds range " + std::to_string(maxPoints(setup_.dialect)) +
                 "\r\n");
            return;
        }
    }
    // Bit 1 prints the frequency and bit 2 the S11 pair; a mask of 0, given or absent, waits out
    // the sweep and then prints no lines.
    const unsigned mask = arguments.size() == 4 ? firmwareNumber(arguments[3]) : 0;
    {
        std::lock_guard lock(mutex_);
        // A scan leaves the instrument paused; Original keeps its own point count.
        state_.paused = true;
        if (setup_.dialect != InstrumentDialect::Original) state_.points = points;
    }
    if (setup_.fault == InstrumentFault::Silence) {
        // From here emit and the input loop drop everything, so no later command is answered.
        silent_ = true;
        return;
    }
    // Nothing comes until the whole sweep is done.
    sweeping_ = true;
    // The sweep lasts points × secondsPerPoint; touching every 5 ms keeps waitUntilQuiet from
    // taking it as quiet.
    const long long sweepEnd =
        nowMs() + static_cast<long long>(points * setup_.secondsPerPoint * 1000);
    while (nowMs() < sweepEnd && !stop_) {
        touch();  // busy, not quiet
        sleepMs(5);
    }
    // The reply is built whole and sent once, except where a fault line splits it.
    std::string reply;
    for (int i = 0; i < points && mask != 0; ++i) {
        const int line = i + 1;
        // faultLine counts from 1. The lines before it are sent, then master_ closes so the host
        // sees the port go away, and hungUp_ ends simulate's loop.
        if (setup_.fault == InstrumentFault::HangUpMidSweep && line == setup_.faultLine) {
            emit(reply);
            reply.clear();
            sweeping_ = false;
            ::close(master_);
            master_ = -1;
            hungUp_ = true;
            return;
        }
        if (setup_.fault == InstrumentFault::BannerMidScan && line == setup_.faultLine) {
            emit(reply);
            reply = "\r\nNanoVNA Shell\r\nch> ";
            emit(reply);
            reply.clear();
        }
        // The whole line is left out, frequency included.
        if (setup_.fault == InstrumentFault::MissingLine && line == setup_.faultLine) continue;
        const std::uint32_t hertz = gridPoint(start, stop, points, i);
        if (mask & 1) reply += std::to_string(hertz) + " ";
        if (mask & 2) {
            if (setup_.fault == InstrumentFault::GarbledLine && line == setup_.faultLine) {
                reply += "0.0.1359530 -0.123456789 ";
            } else {
                // S11 is computed in double and rounded to float, as the firmware prints it.
                const vok::Complex s11 = reflectionAt(setup_, hertz);
                reply += firmwareFloat(static_cast<float>(s11.re)) + " " +
                         firmwareFloat(static_cast<float>(s11.im)) + " ";
            }
        }
        reply += "\r\n";
    }
    emit(reply);
    // scans rises only after the reply was written in full.
    touch();
    sweeping_ = false;
    std::lock_guard lock(mutex_);
    ++state_.scans;
}

// Instrument lines are sent after their recorded gap divided by replaySpeed; host lines must
// arrive byte for byte. A mismatch is stored in replayProblem and ends the replay. previous also
// moves on host lines, so a reply's gap counts from the host line before it.
void InstrumentSimulator::replay() {
    std::vector<ReplayEntry> entries;
    std::string problem;
    if (!parseTranscript(setup_.replay, entries, problem)) {
        std::lock_guard lock(mutex_);
        state_.replayProblem = problem;
        return;
    }
    std::string arrived;  // host bytes not yet matched
    char buffer[4096];
    double previous = 0;
    for (std::size_t i = 0; i < entries.size() && !stop_; ++i) {
        const ReplayEntry& entry = entries[i];
        if (!entry.toInstrument) {
            sleepMs((entry.seconds - previous) * 1000 / setup_.replaySpeed);
            previous = entry.seconds;
            if (!writeAll(entry.bytes)) return;
            continue;
        }
        // The host's bytes, as recorded, before the next reply.
        while (arrived.size() < entry.bytes.size() && !stop_) {
            const int got = waitForInput(buffer, sizeof buffer, 20);
            arrived.append(buffer, static_cast<std::size_t>(got));
        }
        if (arrived.compare(0, entry.bytes.size(), entry.bytes) != 0) {
            std::lock_guard lock(mutex_);
            state_.replayProblem = "the host sent \"" + arrived.substr(0, entry.bytes.size()) +
                                   "\" where the transcript has \"" + entry.bytes + "\"";
            return;
        }
        arrived.erase(0, entry.bytes.size());
        previous = entry.seconds;
    }
    std::lock_guard lock(mutex_);
    // Left false when the destructor stopped the replay early.
    state_.replayDone = !stop_;
}
