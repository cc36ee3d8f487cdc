// The pocket VNA's text shell as text: the grid of frequencies it sweeps, how
// its replies read, the check of a scan's reply line by line, and the file the
// instrument itself saves to its SD card. Pure: no port, no clock (the
// dialogue in instrument_dialogue.h and its driver bring those).
//
// A session, as the shell prints it (every line ends with CR LF):
//
//   host sends "scan 1000000 30000000 101 3" CR
//   shell      "scan 1000000 30000000 101 3" CR LF   the echo; CR comes back as CR LF
//              "1000000 0.123456791 -0.234567891 " CR LF   one line per point, after
//              ...                                          the whole sweep
//              "ch> "                                the prompt, without a line end
//
// Errors are lines of text in place of the data ("frequency range is
// invalid"); there is no status code, so the number and the form of the lines
// are the only checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/probe_geometry.h"

namespace vok {

inline constexpr std::string_view shellPrompt = "ch> ";
// The most points a scan takes where the instrument's info does not say
// ("[p:N]"): what the original firmware takes.
inline constexpr int defaultInstrumentPoints = 101;

// A sweep: START and STOP in hertz and the number of points. The firmware
// keeps frequencies as unsigned 32-bit numbers.
struct InstrumentGrid {
    std::uint32_t start = 0;
    std::uint32_t stop = 0;
    int points = 0;
    bool operator==(const InstrumentGrid&) const = default;
};

// Point `index` of the grid as the firmware computes it, in integer
// arithmetic: start + d*i + ((n-1)/2 + r*i)/(n-1) with d = span/(n-1) and
// r = span mod (n-1). Needs 2 points or more.
std::uint32_t gridFrequency(const InstrumentGrid& grid, int index);

// Reads hertz as the command line writes them: digits with an optional
// fraction and an optional k, M or G ("500k", "1M", "2.5M", "1.2G",
// "1000000"). False unless the value is a whole number of hertz from 1 to
// 4294967295 (what the firmware can hold).
bool parseHertz(std::string_view text, std::uint32_t& hertz);
// The shortest text parseHertz reads back as the same hertz ("500k", "2.5M",
// "1.2G", "1234567").
std::string hertzText(std::uint32_t hertz);

// What kind of instrument the info text names.
enum class InstrumentKind : std::uint8_t {
    Vna = 0,
    SpectrumAnalyser = 1,  // a spectrum analyser of the same family, same USB id
    Unknown = 2,           // a shell that names no VNA
};

// The instrument as its info text (and version command) describe it.
struct InstrumentIdentity {
    std::string board;     // the first line of info
    std::string firmware;  // from info's "Version: " line, else the version command's reply
    int maxPoints = defaultInstrumentPoints;  // "[p:N]" in info
    InstrumentKind kind = InstrumentKind::Unknown;
};

// The lines of a reply body ("line" CR LF "line" CR LF ...): split at CR LF.
// A last piece without CR LF counts as a line too.
void splitReplyLines(std::string_view body, std::vector<std::string_view>& lines);

// Reads the info command's lines: board, firmware, the most points and kind.
InstrumentIdentity readInfoLines(const std::vector<std::string_view>& lines);
// "START STOP POINTS" of the sweep command. The original firmware prints the
// frequencies signed, so one above 2147483647 Hz arrives negative and is taken
// modulo 2^32. False for anything else.
bool readSweepLine(std::string_view line, InstrumentGrid& grid);
// True when the cal command's line holds the word "cal'ed": the correction is
// applied.
bool calibrationApplied(std::string_view line);
// "bandwidth N (FHz)": F in hertz; false for anything else.
bool readBandwidthLine(std::string_view line, int& hertz);
// True when a line is one of the firmware's own error texts ("usage: ...",
// "frequency range is invalid", "sweep points exceeds range N", "too many
// arguments, max 4", or "NAME?" for an unknown command).
bool isShellErrorText(std::string_view line);

// How long a scan of `points` may take at the IF bandwidth (0: unknown), in
// seconds: 20 + 20 n/101 + (1000/bw)^1.3 n/101 reads of 50 ms, the budget an
// established host program gives it.
double scanDeadlineSeconds(int points, int bandwidthHertz);

// One point of a checked scan reply; the numbers are views of the reply's own
// text, as the instrument printed them.
struct ScanPoint {
    std::uint32_t frequency = 0;  // Hz
    std::string_view real;
    std::string_view imaginary;
};

// Why a scan reply was not taken.
struct ScanReplyProblem {
    int line = 0;             // 1-based line of the reply; 0: none
    bool shellError = false;  // the reply is the instrument's own error text, in `text`
    std::string text;         // what is wrong with the line, or the error text
};

// Checks the body of a scan reply (between the echo's CR LF and the prompt)
// against the grid that was asked for: exactly grid.points lines, each
// "FREQUENCY REAL IMAGINARY " with the grid's frequency and two finite numbers
// of a plausible reflection (|S11| below 2). Fills `points` (its capacity is
// kept) and returns true; otherwise says why in `problem`.
bool checkScanReply(std::string_view body, const InstrumentGrid& grid,
                    std::vector<ScanPoint>& points, ScanReplyProblem& problem);

// Where the file's comment line says the sweep came from.
struct SweepProvenance {
    std::string utcTime;  // "2026-03-01 14:02:33"
    const InstrumentIdentity* identity = nullptr;
    bool calibrated = false;
    int bandwidthHertz = 0;  // 0: unknown
    // The probe the sweep is converted with; null: none described.
    const ProbeGeometry* probe = nullptr;
};

// The file as the instrument saves it to its SD card: "!File created by
// NanoVNA", our comment line (when, from what, calibrated or not, the IF
// bandwidth), "# Hz S RI R 50", the probe's "!Dimensions" line when there is
// a probe (every number as it reads back exactly), then "FREQUENCY REAL
// IMAGINARY" per point with each number as "% f" prints it (a blank before one
// that is not negative), every line ending in CR LF. The numbers keep the
// digits the instrument printed.
void writeInstrumentFileText(const std::vector<ScanPoint>& points,
                             const SweepProvenance& provenance, std::string& out);

// Text from the instrument made safe for one line of a message or a file:
// control bytes and bytes above 126 as \xNN, cut after `limit` characters
// with "..." after it.
std::string printableText(std::string_view text, std::size_t limit = 48);

}  // namespace vok
