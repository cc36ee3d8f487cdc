/*
 * Reads and writes the text of the pocket VNA's shell, for the dialogue to use. Parsers take the
 * lines of a reply: info, a sweep line, the calibration words and the bandwidth. They fill
 * InstrumentIdentity and InstrumentGrid, and refuse anything not printed in the expected form.
 * checkScanReply holds each scan line against the frequencies that gridFrequency computes for the
 * grid. The ScanPoints it makes are views into the reply. writeInstrumentFileText later copies
 * those views, so the numbers reach the file as the instrument printed them. printableText makes
 * the reply's bytes safe to show in messages.
 */
#include "input/instrument_shell.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "input/dimensions_line.h"

namespace vok {

namespace {

// The largest value of 32 bits; a frequency above it cannot be held in an InstrumentGrid.
constexpr std::uint64_t largestHertz = 4294967295u;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares ASCII letters without case and matches anywhere in the text, not only at word bounds:
// "VNA" is found inside "NanoVNA-H".
bool containsWord(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i)
            same = lowered(text[at + i]) == lowered(word[i]);
        if (same) return true;
    }
    return false;
}

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Digits only, as an unsigned number below 2^63; false for anything else.
bool readDigits(std::string_view text, std::uint64_t& value) {
    // At most 18 digits keeps the value below 10^18, so the multiply below can never overflow.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// A number as the firmware's "%f" prints it: an optional "-", digits, and an
// optional "." with digits. Anything else (two points run together, the
// infinity byte 0x19, an exponent) is no number here.
bool readPrintedNumber(std::string_view text, double& value) {
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') ++at;
    const std::size_t integerStart = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    // At least one digit must come before any point, so "-", ".5" and an empty field are no
    // numbers.
    if (at == integerStart) return false;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fractionStart = ++at;
        while (at < text.size() && isDigit(text[at])) ++at;
        if (at == fractionStart) return false;
    }
    if (at != text.size()) return false;
    // The pattern check above has already limited the text to what from_chars reads in full; a
    // value out of range gives an error code and is refused.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && std::isfinite(value);
}

// The next field of a data line, up to one blank (or the end).
std::string_view nextField(std::string_view line, std::size_t& at) {
    // Two blanks in a row give an empty field on the next call, which every reader here then
    // refuses.
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    const std::string_view field = line.substr(start, at - start);
    if (at < line.size()) ++at;  // the blank
    return field;
}

std::string lineMessage(std::string_view line, std::string_view what) {
    return "\"" + printableText(line) + "\" " + std::string(what);
}

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// A number as "% f" prints it: a blank where "%f" would print no sign.
void appendSpaced(std::string& out, std::string_view printed) {
    // "0.5" is written " 0.5", and "-0.5" stays as it is, so the columns line up.
    if (printed.empty() || printed[0] != '-') out += ' ';
    out += printed;
}

}  // namespace

// Rounds start + span·index/(points−1) to the nearest hertz, without multiplying the whole span.
// It needs points of 2 or more and stop not below start. Example: 1000 to 2000 Hz with 4 points
// gives span 1000, step 333 and rest 1. Index 1 gives 1000+333+(1+1)/3 = 1333, and index 3 gives
// 1000+999+(1+3)/3 = 2000.
std::uint32_t gridFrequency(const InstrumentGrid& grid, int index) {
    const std::uint64_t span = grid.stop - grid.start;
    const std::uint64_t intervals = static_cast<std::uint64_t>(grid.points - 1);
    const std::uint64_t step = span / intervals;
    const std::uint64_t rest = span % intervals;
    const std::uint64_t i = static_cast<std::uint64_t>(index);
    return static_cast<std::uint32_t>(grid.start + step * i +
                                      (intervals / 2 + rest * i) / intervals);
}

// Takes digits with an optional fraction and an optional case-sensitive suffix k, M or G. Example:
// "1.5M" has scale 10^6 and whole part 1; the '5' is worth 10^5, giving 1500000.
bool parseHertz(std::string_view text, std::uint32_t& hertz) {
    std::uint64_t scale = 1;
    if (!text.empty()) {
        switch (text.back()) {
            case 'k':
                scale = 1000;
                break;
            case 'M':
                scale = 1000000;
                break;
            case 'G':
                scale = 1000000000;
                break;
            default:
                break;
        }
        if (scale != 1) text.remove_suffix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || (point != std::string_view::npos && fraction.empty())) return false;
    std::uint64_t value = 0;
    // The whole part is capped before scaling, so at most 4294967295·10^9 stays within 64 bits;
    // the final check catches the excess.
    if (!readDigits(whole, value) || value > largestHertz) return false;
    value *= scale;
    // The fraction's digits, each worth a tenth of the one before; a digit
    // below a hertz that is not 0 makes the value no whole number.
    std::uint64_t worth = scale;
    for (const char c : fraction) {
        if (!isDigit(c)) return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Once a digit's worth falls below one hertz, only zeros may follow: "1.0000005M" is
        // refused, but "1.5000000M" is accepted.
        if (worth % 10 != 0) {
            if (digit != 0) return false;
            continue;
        }
        worth /= 10;
        value += digit * worth;
    }
    // Zero hertz is refused, like any value above 32 bits.
    if (value == 0 || value > largestHertz) return false;
    hertz = static_cast<std::uint32_t>(value);
    return true;
}

// Keeps the shortest of the plain digits and each unit that fits; a tie keeps the earlier text.
// Example: 1500000 gives "1500000", "1.5M" and "1500k", and "1.5M" is chosen.
std::string hertzText(std::uint32_t hertz) {
    static constexpr struct {
        std::uint32_t scale;
        char letter;
    } units[] = {{1000000000, 'G'}, {1000000, 'M'}, {1000, 'k'}};
    std::string best = std::to_string(hertz);
    for (const auto& unit : units) {
        if (hertz < unit.scale) continue;
        std::string text = std::to_string(hertz / unit.scale);
        std::uint32_t rest = hertz % unit.scale;
        if (rest != 0) {
            std::string fraction = std::to_string(rest);
            // Pads the remainder to the unit's digit count: for 1005000 with unit M, rest 5000
            // becomes "005000", then "005". "1.005M" loses to the 5-character "1005k".
            fraction.insert(0, std::to_string(unit.scale).size() - 1 - fraction.size(), '0');
            while (fraction.back() == '0') fraction.pop_back();
            text += "." + fraction;
        }
        text += unit.letter;
        if (text.size() < best.size()) best = text;
    }
    return best;
}

// A body ending in CR LF gives no empty last line, and an empty body gives none. A final piece
// without CR LF is still kept as a line.
void splitReplyLines(std::string_view body, std::vector<std::string_view>& lines) {
    lines.clear();
    std::size_t at = 0;
    while (at < body.size()) {
        const std::size_t end = body.find("\r\n", at);
        if (end == std::string_view::npos) {
            lines.push_back(body.substr(at));
            break;
        }
        lines.push_back(body.substr(at, end - at));
        at = end + 2;
    }
}

InstrumentIdentity readInfoLines(const std::vector<std::string_view>& lines) {
    InstrumentIdentity identity;
    bool namesVna = false;
    bool namesAnalyser = false;
    for (const std::string_view line : lines) {
        // Some firmware writes its first line as "Board: NanoVNA-H 4".
        if (identity.board.empty() && !line.empty())
            identity.board = printableText(startsWith(line, "Board: ") ? line.substr(7) : line, 40);
        namesVna = namesVna || containsWord(line, "VNA");
        namesAnalyser = namesAnalyser || containsWord(line, "tinySA");
        if (startsWith(line, "Version: ") && identity.firmware.empty()) {
            std::string_view version = line.substr(9);
            // Cuts the version at " [", dropping what the firmware prints after it.
            version = version.substr(0, version.find(" ["));
            identity.firmware = printableText(version, 40);
        }
        // Digits right after "[p:" give the most points; values outside 2 to 100000 are ignored,
        // keeping the identity's default.
        const std::size_t points = line.find("[p:");
        if (points != std::string_view::npos) {
            std::size_t at = points + 3;
            std::size_t end = at;
            while (end < line.size() && isDigit(line[end])) ++end;
            std::uint64_t most = 0;
            if (readDigits(line.substr(at, end - at), most) && most >= 2 && most <= 100000)
                identity.maxPoints = static_cast<int>(most);
        }
    }
    // A line naming the spectrum analyser outweighs any line naming a VNA.
    identity.kind = namesAnalyser ? InstrumentKind::SpectrumAnalyser
                    : namesVna    ? InstrumentKind::Vna
                                  : InstrumentKind::Unknown;
    return identity;
}

// Takes exactly three blank-separated integers; trailing blanks are allowed, and anything else
// fails.
bool readSweepLine(std::string_view line, InstrumentGrid& grid) {
    std::size_t at = 0;
    std::int64_t values[3] = {};
    for (std::int64_t& value : values) {
        const std::string_view field = nextField(line, at);
        const bool negative = !field.empty() && field[0] == '-';
        std::uint64_t magnitude = 0;
        if (!readDigits(field.substr(negative ? 1 : 0), magnitude) || magnitude > largestHertz)
            return false;
        value =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    }
    while (at < line.size() && line[at] == ' ') ++at;
    if (at != line.size()) return false;
    // Start and stop printed as signed 32-bit numbers are wrapped back: "-1294967296" becomes
    // 3000000000.
    const auto unsigned32 = [](std::int64_t v) {
        return static_cast<std::uint32_t>(v < 0 ? v + (std::int64_t{1} << 32) : v);
    };
    // Points of 0 pass here, so the caller must still check for at least 2 before using
    // gridFrequency.
    if (values[0] < -2147483648LL || values[1] < -2147483648LL || values[2] < 0 ||
        values[2] > 100000)
        return false;
    grid.start = unsigned32(values[0]);
    grid.stop = unsigned32(values[1]);
    grid.points = static_cast<int>(values[2]);
    return true;
}

bool calibrationApplied(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        const std::string_view word = nextField(line, at);
        if (word == "cal'ed") return true;
    }
    return false;
}

// Reads the digits between the first '(' and the "Hz)" after it, e.g. "(1000Hz)" gives 1000; the
// limits are 1 Hz to 10 MHz.
bool readBandwidthLine(std::string_view line, int& hertz) {
    if (!startsWith(line, "bandwidth ")) return false;
    const std::size_t open = line.find('(');
    const std::size_t close = line.find("Hz)", open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return false;
    std::uint64_t value = 0;
    if (!readDigits(line.substr(open + 1, close - open - 1), value) || value == 0 ||
        value > 10000000)
        return false;
    hertz = static_cast<int>(value);
    return true;
}

bool isShellErrorText(std::string_view line) {
    if (startsWith(line, "usage: ") || line == "frequency range is invalid" ||
        startsWith(line, "sweep points exceeds range ") || startsWith(line, "too many arguments"))
        return true;
    // "NAME?": the shell knows no command of that name.
    if (line.size() < 2 || line.back() != '?') return false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const char c = line[i];
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

// Example: 101 points at 1000 Hz give 20+20+1 = 41 reads, which is 2.05 s. At 10 Hz, (100)^1.3 ≈
// 398 adds time, giving about 21.9 s.
double scanDeadlineSeconds(int points, int bandwidthHertz) {
    // An unknown bandwidth is taken as 100 Hz: slow enough for the bandwidths
    // the instruments offer by default, so a good sweep is not cut short.
    const double bandwidth = bandwidthHertz > 0 ? bandwidthHertz : 100.0;
    const double perPoints = points / 101.0;
    const double reads = 20 + 20 * perPoints + std::pow(1000 / bandwidth, 1.3) * perPoints;
    return reads * 0.05;
}

// Each line must hold a frequency and two numbers, with single blanks, in the grid's order. |S11|
// must be below 2, and the line must end in CR LF. The points view the body, which must outlive
// them.
bool checkScanReply(std::string_view body, const InstrumentGrid& grid,
                    std::vector<ScanPoint>& points, ScanReplyProblem& problem) {
    points.clear();
    problem = {};
    std::size_t at = 0;
    int lineNumber = 0;
    const auto fail = [&problem, &lineNumber](std::string text) {
        problem.line = lineNumber;
        problem.text = std::move(text);
        return false;
    };
    while (at < body.size()) {
        ++lineNumber;
        std::size_t end = body.find("\r\n", at);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = body.size();
        const std::string_view line = body.substr(at, end - at);
        at = ended ? end + 2 : end;

        // Checked before parsing, so the line reported is the first one beyond the number asked
        // for.
        if (lineNumber > grid.points)
            return fail(lineMessage(
                line, "comes after the " + std::to_string(grid.points) + " points asked for"));
        std::size_t field = 0;
        const std::string_view frequencyText = nextField(line, field);
        const std::string_view realText = nextField(line, field);
        const std::string_view imaginaryText = nextField(line, field);
        std::uint64_t frequency = 0;
        double real = 0;
        double imaginary = 0;
        const bool data = readDigits(frequencyText, frequency) && frequency <= largestHertz &&
                          readPrintedNumber(realText, real) &&
                          readPrintedNumber(imaginaryText, imaginary) && field == line.size();
        if (!data) {
            // Only the first line may be the shell's own error, as when the shell refuses the scan
            // outright; it is marked shellError for the caller.
            if (lineNumber == 1 && isShellErrorText(line)) {
                problem.line = 1;
                problem.shellError = true;
                problem.text = printableText(line, 80);
                return false;
            }
            return fail(lineMessage(line, "is not a frequency and two numbers"));
        }
        const std::uint32_t expected = gridFrequency(grid, lineNumber - 1);
        if (frequency != expected)
            return fail(std::to_string(frequency) + " Hz where the sweep has " +
                        std::to_string(expected) + " Hz");
        if (!(std::hypot(real, imaginary) < 2))
            return fail(lineMessage(line, "holds no reflection (|S11| is 2 or more)"));
        // Checked last, so a cut-off final line with bad content reports that content first.
        if (!ended) return fail(lineMessage(line, "ends without a line end"));
        points.push_back({static_cast<std::uint32_t>(frequency), realText, imaginaryText});
    }
    if (lineNumber < grid.points) {
        ++lineNumber;
        return fail("missing (the reply ends after " + std::to_string(lineNumber - 1) + " of " +
                    std::to_string(grid.points) + " points)");
    }
    return true;
}

// Writes comment lines, the option line of the Touchstone format (hertz, S parameters as real and
// imaginary, 50 ohm), an optional dimensions line, then one line per point, each ended by CR LF.
void writeInstrumentFileText(const std::vector<ScanPoint>& points,
                             const SweepProvenance& provenance, std::string& out) {
    out.clear();
    out.reserve(160 + points.size() * 40);
    out += "!File created by NanoVNA\r\n";
    out += "!Measured ";
    out += provenance.utcTime;
    out += " UTC";
    if (provenance.identity != nullptr) {
        if (!provenance.identity->board.empty()) out += " from " + provenance.identity->board;
        if (!provenance.identity->firmware.empty())
            out += ", firmware " + provenance.identity->firmware;
    }
    out += provenance.calibrated ? ", calibrated" : ", uncalibrated";
    if (provenance.bandwidthHertz > 0) {
        out += ", IF bandwidth ";
        appendNumber(out, static_cast<std::uint64_t>(provenance.bandwidthHertz));
        out += " Hz";
    }
    out += "\r\n# Hz S RI R 50\r\n";
    // Behind the option line, where a reader takes a dimensions line.
    if (provenance.probe != nullptr) out += exactDimensionsLineText(*provenance.probe) + "\r\n";
    for (const ScanPoint& point : points) {
        appendNumber(out, point.frequency);
        out += ' ';
        appendSpaced(out, point.real);
        out += ' ';
        appendSpaced(out, point.imaginary);
        out += "\r\n";
    }
}

// Bytes 32 to 126 are kept and others become \xHH. The limit counts input bytes, and "..." is
// added only when more bytes remain.
std::string printableText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t shown = 0;
    for (const char c : text) {
        if (shown == limit) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
        ++shown;
    }
    return out;
}

}  // namespace vok
