// A pocket VNA on a pseudo-terminal, for the tests of `vok --sweep`: the
// built program opens devicePath() as it opens /dev/ttyACM0, and a thread of
// the test answers as the instrument's text shell does, byte for byte (the
// link banner, the echo and the CR rules, the cut of long lines, the argument
// limit, the replies of info, version, sweep, cal, bandwidth, pause, resume
// and scan with their error texts, the grid formula, the paused state), in
// either dialect, with S11 computed from the probe model for a known soil.
// Faults can be injected, and a recorded transcript (`vok --sweep --record`)
// can be replayed in place of the simulation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/probe_geometry.h"
#include "tools/measurement_writer.h"

enum class InstrumentDialect {
    Original,    // 101 points, 48-character lines, sweep printed signed, no bandwidth command
    H4,          // 401 points, 64-character lines
    H4Question,  // H4 whose bare CR is answered with "?"
};

enum class InstrumentFault {
    None,
    Pieces,          // every reply in pieces of 1 to 7 bytes
    StaleOutput,     // an earlier scan's reply still streaming at the start
    Silence,         // the instrument hangs at the scan: no byte from then on
    GarbledLine,     // line faultLine of the scan's reply holds two numbers run together
    MissingLine,     // line faultLine of the scan's reply left out
    BannerMidScan,   // the link banner and a prompt after line faultLine, then the rest
    HangUpMidSweep,  // the port goes away after line faultLine
    OtherFamily,     // a V2-family device: a CR gives "2", nothing else is answered
    NoPrompt,        // nothing answers at all
};

struct SimulatorSetup {
    InstrumentDialect dialect = InstrumentDialect::H4;
    // The instrument's own sweep (the calibrated one) at the start.
    std::uint32_t start = 1000000;
    std::uint32_t stop = 30000000;
    int points = 101;
    bool calibrated = true;
    bool spectrumAnalyser = false;  // the info of the family's spectrum analyser
    int bandwidthIndex = 0;         // H4: "bandwidth 0 (1000Hz)"
    vok::SoilProfile soil;
    vok::ProbeGeometry probe;    // default: the typical probe of the tests
    double secondsPerPoint = 0;  // the sweep's own time
    InstrumentFault fault = InstrumentFault::None;
    int faultLine = 40;
    bool banner = true;          // the link banner at the start
    bool cookedAtStart = false;  // the tty starts with the defaults (echo, CR to LF), not raw
    std::string replay;          // a transcript to replay instead of the simulation
    double replaySpeed = 1;      // 2: the replay's pauses at half their length
};

class InstrumentSimulator {
  public:
    explicit InstrumentSimulator(const SimulatorSetup& setup);
    ~InstrumentSimulator();
    InstrumentSimulator(const InstrumentSimulator&) = delete;
    InstrumentSimulator& operator=(const InstrumentSimulator&) = delete;

    bool ready() const { return master_ >= 0; }
    const std::string& devicePath() const { return devicePath_; }

    struct State {
        std::uint32_t start = 0;
        std::uint32_t stop = 0;
        int points = 0;
        bool paused = false;
        int scans = 0;                      // scans answered
        std::vector<std::string> commands;  // every command line executed
        bool rawAtFirstCommand = false;     // the tty was in raw mode when the first line came
        bool rawNow = false;                // ... and is now
        std::string replayProblem;          // where a replay's host bytes differed
        bool replayDone = false;            // every line of the transcript was played
    };
    State state() const;

    // Waits until nothing has arrived or been sent for `quietMs` outside a
    // scan (at most `limitMs`): the instrument has done what it was asked.
    bool waitUntilQuiet(int quietMs = 100, int limitMs = 10000) const;

    // The expected soil of point i as the simulation models it.
    static vok::Complex reflectionAt(const SimulatorSetup& setup, std::uint32_t hertz);
    // "%f" of the firmware's printf: float arithmetic, 9 decimals, the sign
    // first, infinity as the byte 0x19.
    static std::string firmwareFloat(float value);

  private:
    void run();
    void simulate();
    void replay();
    bool emit(std::string_view text);
    bool writeAll(std::string_view text);
    void execute(const std::string& line);
    void scan(const std::vector<std::string>& arguments);
    int waitForInput(char* buffer, std::size_t capacity, int waitMs);
    void touch();

    SimulatorSetup setup_;
    int master_ = -1;
    int slave_ = -1;
    std::string devicePath_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> lastActivityMs_{0};
    std::atomic<bool> sweeping_{false};  // inside a scan: busy, however quiet
    mutable std::mutex mutex_;
    State state_;
    std::string line_;
    bool hungUp_ = false;
    bool silent_ = false;
    unsigned pieceSeed_ = 12345;
    std::thread thread_;
};
