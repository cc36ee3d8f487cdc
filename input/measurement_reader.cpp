#include "input/measurement_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "common/printable_name.h"
#include "input/conversion.h"
#include "input/dimensions_line.h"

namespace vok {

namespace {

// What one pass over the file ended with.
enum class PassEnd { Done, Restart };

// readDataLine's answer when a dimensions line turns up after data points.
constexpr int dimensionsAfterData = 1;

void failWith(LoadSettings& load, LoadFailure failure, int systemError = 0,
              bool companion = false) {
    load.report.failure = failure;
    load.report.systemError = systemError;
    load.report.companion = companion;
}

// Records why a file stopped giving lines when it was not its regular end.
// headerFound tells whether the file went on too long before its header or
// after its last point.
void noteFileTrouble(LoadSettings& load, const TextFile& file, bool companion, bool headerFound) {
    if (file.readError != 0) {
        failWith(load, LoadFailure::ReadError, file.readError, companion);
    } else if (file.lineTooLong) {
        failWith(load, LoadFailure::LineTooLong, 0, companion);
    } else if (file.noProgress) {
        failWith(load, headerFound ? LoadFailure::NoNewPoint : LoadFailure::NoHeaderNearStart, 0,
                 companion);
    }
}

bool fileTrouble(const TextFile& file) {
    return file.readError != 0 || file.lineTooLong || file.noProgress;
}

// Reads lines until a data line is in the buffer (-1) or the file ends (0).
// Comment lines widen commentWidth; on a fresh load the dimensions line before
// the first point fills the geometry. A dimensions line after data points
// answers dimensionsAfterData with the line in the buffer. A NUL byte before
// the first point marks a binary file (or one in a wide encoding): the answer
// is 0 with notText set.
int readDataLine(LoadSettings& load, Sweep& sweep) {
    LoadBuffers& buffers = load.buffers;
    for (;;) {
        if (!readTextLine(buffers.measurementFile, buffers.line)) return 0;
        if (sweep.lastIndex < 0 && std::memchr(buffers.line.data(), 0, buffers.line.size())) {
            buffers.notText = true;
            return 0;
        }
        const int c = cleanLine(buffers.line, sweep.fileVariant);
        if (c == 0) continue;
        if (c < 0) return -1;
        sweep.commentWidth = std::max(sweep.commentWidth, c);
        if (load.loadOrigin == LoadOrigin::FreshTakingDimensions &&
            isDimensionsLine(buffers.line)) {
            if (sweep.lastIndex >= 0) return dimensionsAfterData;
            load.loadOrigin = LoadOrigin::FreshKeepingProbe;
            applyDimensionsLine(buffers.line, load.geometry);
        }
    }
}

bool startsWith(const std::string& text, std::size_t at, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return text.size() - at >= n && text.compare(at, n, prefix) == 0;
}

// Where a line's text starts: after the byte-order mark that some programs
// put before a file's first line, and after leading blanks.
std::size_t textStart(const std::string& line) {
    std::size_t at = startsWith(line, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < line.size() && line[at] == ' ') ++at;
    return at;
}

struct Header {
    bool found = false;
    FileVariant variant = FileVariant::Touchstone;
    DataFormat format = DataFormat::RealImaginary;
    NetworkParameter parameter = NetworkParameter::S;
    ReferenceValues references;  // behind the option line's first R
    bool version2 = false;       // Touchstone: "[Version] 2.0" stood before the option line
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The end of the number that starts at `first`, as takeNumber reads one: sign,
// digits with an optional point, exponent with E or D. `first` itself when no
// digit is there.
const char* numberEnd(const char* first, const char* last) {
    const char* p = first;
    if (p != last && (*p == '+' || *p == '-')) ++p;
    bool digits = false;
    while (p != last && isDigit(*p)) {
        ++p;
        digits = true;
    }
    if (p != last && *p == '.') ++p;
    while (p != last && isDigit(*p)) {
        ++p;
        digits = true;
    }
    if (!digits) return first;
    if (p != last && (*p == 'E' || *p == 'D' || *p == 'e' || *p == 'd')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }
    return p;
}

// Whether text[first, last) is a whole number as takeNumber reads one.
bool isNumberToken(const char* first, const char* last) {
    const char* end = numberEnd(first, last);
    return end != first && end == last;
}

// Reads the reference value written in line[first, last): a number, or a
// complex one written "(50+10j)" as some programs write it. False when the
// text is neither.
bool readReferenceValue(const std::string& line, std::size_t first, std::size_t last,
                        Complex& value) {
    const char* text = line.data();
    if (isNumberToken(text + first, text + last)) {
        std::size_t at = first;
        value = {takeNumber(line, at), 0};
        return true;
    }
    // "(" real part, signed imaginary part, "j" (or "i"), ")".
    if (last - first < 5 || text[first] != '(' || text[last - 1] != ')') return false;
    const char* re = text + first + 1;
    const char* im = numberEnd(re, text + last);
    if (im == re || (*im != '+' && *im != '-')) return false;
    const char* unit = numberEnd(im, text + last);
    if (unit == im || unit + 2 != text + last) return false;
    if (*unit != 'J' && *unit != 'j' && *unit != 'I' && *unit != 'i') return false;
    std::size_t reAt = first + 1;
    std::size_t imAt = static_cast<std::size_t>(im - text);
    value.re = takeNumber(line, reAt);
    value.im = takeNumber(line, imAt);
    return true;
}

void addReference(ReferenceValues& references, Complex value) {
    if (references.count < ReferenceValues::kept) references.values[references.count] = value;
    const Complex first = references.count == 0 ? value : references.values[0];
    if (!(value.re == first.re && value.im == first.im)) references.allEqual = false;
    ++references.count;
}

// The reference impedance in ohms, as the conversions take it (in single
// precision, as the sweep keeps it), when the values are one positive
// resistance: equal for every port and real. 0 when they are not.
float resistanceOf(const ReferenceValues& references) {
    if (references.count == 0 || !references.allEqual || references.values[0].im != 0) return 0;
    const auto ohms = static_cast<float>(references.values[0].re);
    return ohms > 0 && std::isfinite(ohms) ? ohms : 0;
}

bool hasControlByte(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Whether a capitalised line from its "#" at `at` holds only what a
// Touchstone option line may hold: a frequency unit, a parameter letter, a
// data form and "R" with the reference impedance, one value per port ("R50"
// as one word too). The parameter letter, when there is one, and the values
// behind the first "R" go to the header.
bool isOptionLine(const std::string& line, std::size_t at, Header& header) {
    static constexpr std::string_view words[] = {"HZ", "KHZ", "MHZ", "GHZ", "DB", "MA", "RI"};
    const std::size_t end = line.size();
    std::size_t p = at + 1;  // behind the "#"
    bool afterR = false;
    int rWords = 0;
    bool letterSeen = false;
    while (p != end) {
        if (line[p] == ' ') {
            ++p;
            continue;
        }
        const std::size_t first = p;
        while (p != end && line[p] != ' ') ++p;
        const std::string_view word(line.data() + first, p - first);
        Complex value;
        if (afterR && readReferenceValue(line, first, p, value)) {
            if (rWords == 1) addReference(header.references, value);
            continue;
        }
        afterR = false;
        if (word == "R") {
            afterR = true;
            ++rWords;
            continue;
        }
        if (word.size() > 1 && word[0] == 'R' &&
            isNumberToken(word.data() + 1, word.data() + word.size()))
            continue;
        if (std::find(std::begin(words), std::end(words), word) != std::end(words)) continue;
        if (word.size() == 1 && !letterSeen) {
            letterSeen = true;
            switch (word[0]) {
                case 'S':
                    header.parameter = NetworkParameter::S;
                    continue;
                case 'Y':
                    header.parameter = NetworkParameter::Y;
                    continue;
                case 'Z':
                    header.parameter = NetworkParameter::Z;
                    continue;
                case 'G':
                    header.parameter = NetworkParameter::G;
                    continue;
                case 'H':
                    header.parameter = NetworkParameter::H;
                    continue;
                default:
                    break;
            }
        }
        return false;
    }
    return true;
}

// Classifies a capitalised line after its leading blanks (some analysers
// indent the option line). A line with control bytes (NUL and the like: a
// binary file) is no header, nor is a "#" line holding anything an option
// line does not.
Header classifyHeader(const std::string& line) {
    Header header;
    if (hasControlByte(line)) return header;
    std::size_t at = textStart(line);
    if (startsWith(line, at, "FREQ(")) {
        header.found = true;
        header.variant = FileVariant::FreqParenTable;
    } else if (startsWith(line, at, "\"FREQ")) {
        header.found = true;
        header.variant = FileVariant::FreqTable;
        if (line.find('|') != std::string::npos) header.format = DataFormat::MagnitudeAngle;
    } else if (startsWith(line, at, "#FREQ")) {
        header.found = true;
        header.variant = FileVariant::FreqTable;
    } else if (startsWith(line, at, "#")) {
        if (!isOptionLine(line, at, header)) return Header{};
        header.found = true;
        header.variant = FileVariant::Touchstone;
        if (line.find("DB") != std::string::npos) {
            header.format = DataFormat::DecibelAngle;
        } else if (line.find("RI") != std::string::npos) {
            header.format = DataFormat::RealImaginary;
        } else {
            header.format = DataFormat::MagnitudeAngle;
        }
    }
    return header;
}

// Keyword lines of version 2 Touchstone files, "[Name] values".
enum class Keyword {
    None,  // not a keyword line
    Other,
    Version,
    NumberOfPorts,
    TwoPortDataOrder,
    Reference,
    MatrixFormat,
    BeginInformation,
    EndInformation,
    NetworkData,
    NoiseData,
    End,
};

// The keyword of a line (letter case ignored, leading blanks allowed), with
// where its values start behind the "]".
Keyword keywordOf(const std::string& line, std::size_t& valuesAt) {
    struct Name {
        std::string_view text;
        Keyword keyword;
    };
    static constexpr Name names[] = {
        {"VERSION", Keyword::Version},
        {"NUMBER OF PORTS", Keyword::NumberOfPorts},
        {"TWO-PORT DATA ORDER", Keyword::TwoPortDataOrder},
        {"REFERENCE", Keyword::Reference},
        {"MATRIX FORMAT", Keyword::MatrixFormat},
        {"BEGIN INFORMATION", Keyword::BeginInformation},
        {"END INFORMATION", Keyword::EndInformation},
        {"NETWORK DATA", Keyword::NetworkData},
        {"NOISE DATA", Keyword::NoiseData},
        {"END", Keyword::End},
    };
    const std::size_t at = textStart(line);
    if (at == line.size() || line[at] != '[') return Keyword::None;
    const std::size_t close = line.find(']', at);
    if (close == std::string::npos) return Keyword::Other;
    valuesAt = close + 1;
    const std::string_view name(line.data() + at + 1, close - at - 1);
    for (const Name& n : names) {
        if (n.text.size() == name.size() &&
            std::equal(name.begin(), name.end(), n.text.begin(), [](char a, char b) {
                return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
            }))
            return n.keyword;
    }
    return Keyword::Other;
}

// The first word of a keyword's values, e.g. "12_21" or "Upper", compared
// with `upper` with letter case ignored.
bool firstValueIs(const std::string& line, std::size_t valuesAt, std::string_view upper) {
    std::size_t first = valuesAt;
    while (first < line.size() && line[first] == ' ') ++first;
    std::size_t last = first;
    while (last < line.size() && line[last] != ' ') ++last;
    if (last - first != upper.size()) return false;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        char c = line[first + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// The number of blank-separated words of a cleaned line.
int wordCount(const std::string& line) {
    int count = 0;
    bool inWord = false;
    for (const char c : line) {
        if (c != ' ' && !inWord) ++count;
        inWord = c != ' ';
    }
    return count;
}

// File frequency unit in MHz; GHz when the header names none.
double frequencyUnitOf(const std::string& header) {
    if (header.find("GHZ") != std::string::npos) return 1000;
    if (header.find("MHZ") != std::string::npos) return 1;
    if (header.find("KHZ") != std::string::npos) return 0.001;
    if (header.find("HZ") != std::string::npos) return 0.000001;
    return 1000;
}

// Copies the line without its leading and trailing blanks, for comparing a
// companion file's header with the measurement file's.
void trimInto(const std::string& line, std::string& out) {
    std::size_t first = textStart(line);
    std::size_t last = line.size();
    while (last > first && line[last - 1] == ' ') --last;
    out.assign(line, first, last - first);
}

// The next two numbers of a data line from position on.
Complex takePair(const std::string& line, std::size_t& position) {
    const double a = takeNumber(line, position);
    const double b = takeNumber(line, position);
    return {a, b};
}

Complex rectangular(Complex pair, DataFormat format) {
    return format == DataFormat::RealImaginary ? pair : toRectangular(pair, format);
}

// Lines of the companion file until a data line (in a version 2 file, one
// that is no keyword line); false when it runs out.
bool readCompanionDataLine(LoadSettings& load, FileVariant variant, bool version2) {
    LoadBuffers& buffers = load.buffers;
    std::size_t valuesAt = 0;
    for (;;) {
        if (!readTextLine(buffers.companionFile, buffers.companionLine)) return false;
        if (cleanLine(buffers.companionLine, variant) < 0 &&
            (!version2 || keywordOf(buffers.companionLine, valuesAt) == Keyword::None))
            return true;
    }
}

// Empties the sweep and the report for a new pass and opens the measurement
// file (or its text in memory). False, with the failure noted, when it cannot
// be opened.
bool startPass(LoadSettings& load, Sweep& sweep, const MeasurementText* text) {
    LoadBuffers& buffers = load.buffers;
    for (int plot = firstPairPlot; plot <= lastPairPlot && load.keepCurves; ++plot) {
        sweep.plotPairs[plot].second(-1) = 0;
        sweep.phaseWraps[plot] = 0;
    }
    sweep.lastIndex = -1;
    sweep.fileVariant = FileVariant::Touchstone;
    sweep.dataFormat = DataFormat::RealImaginary;
    sweep.commentWidth = 0;
    load.report = {};

    closeTextFile(buffers.measurementFile);
    closeTextFile(buffers.companionFile);
    if (text != nullptr) {
        openTextInMemory(buffers.measurementFile, text->measurement);
    } else if (!openTextFile(buffers.measurementFile, load.measurementPath.c_str())) {
        failWith(load, LoadFailure::CannotOpen, errno);
        return false;
    }
    buffers.notText = false;
    return true;
}

// Reads lines up to the header line, with the Touchstone clean-up rules; the
// header, capitalised and trimmed, stays in buffers.header. A "[Version]" line
// of 2 or more before a Touchstone option line makes the file one of version
// 2. False, with the failure noted, when the file holds no header or names
// parameters that cannot be read.
bool findHeader(LoadSettings& load, Sweep& sweep, Header& header) {
    LoadBuffers& buffers = load.buffers;
    bool version2 = false;
    while (!header.found) {
        if (readDataLine(load, sweep) == 0) {
            if (buffers.notText) {
                failWith(load, LoadFailure::NotText);
            } else if (fileTrouble(buffers.measurementFile)) {
                noteFileTrouble(load, buffers.measurementFile, false, false);
            } else {
                failWith(load, buffers.measurementFile.bytesRead == 0 ? LoadFailure::EmptyFile
                                                                      : LoadFailure::NoHeader);
            }
            return false;
        }
        capitalise(buffers.line);
        trimInto(buffers.line, buffers.header);
        std::size_t valuesAt = 0;
        if (keywordOf(buffers.line, valuesAt) == Keyword::Version)
            version2 = takeNumber(buffers.line, valuesAt) >= 2;
        header = classifyHeader(buffers.line);
    }
    header.version2 = version2 && header.variant == FileVariant::Touchstone;
    markProgress(buffers.measurementFile);
    if (header.parameter == NetworkParameter::G || header.parameter == NetworkParameter::H) {
        failWith(load, LoadFailure::UnreadableParameter);
        load.report.parameterLetter = header.parameter == NetworkParameter::G ? 'G' : 'H';
        return false;
    }
    return true;
}

// Two ports when the file's extension has "2" as its second character (".s2p").
int portCountOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t portCharacter = dot == std::string::npos ? 1 : dot + 2;
    return portCharacter < path.size() && path[portCharacter] == '2' ? 2 : 1;
}

// N when the file's extension is ".sNp" (letter case ignored) with N of 3 or
// more, else 0.
double manyPortsOfName(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.size() - dot < 4) return 0;
    const char s = path[dot + 1];
    const char p = path.back();
    if ((s != 's' && s != 'S') || (p != 'p' && p != 'P')) return 0;
    double ports = 0;
    for (std::size_t i = dot + 2; i + 1 < path.size(); ++i) {
        if (!isDigit(path[i])) return 0;
        ports = ports * 10 + (path[i] - '0');
    }
    return ports >= 3 ? ports : 0;
}

// The layout of a two-port's pairs: all four, or one triangle of a symmetric
// matrix (N11 N12 N22 or N11 N21 N22).
enum class MatrixForm { Full, Upper, Lower };

// What the keyword lines of a version 2 file say about its network data.
struct Keywords {
    double ports = 0;         // [Number of Ports]; 0 when not given
    bool order12_21 = false;  // [Two-Port Data Order] 12_21: N11 N12 N21 N22
    MatrixForm matrix = MatrixForm::Full;
    ReferenceValues reference;  // [Reference]; none when not given
    bool networkData = false;   // the data follow a "[Network Data]" line
};

// A line read ahead and not yet taken, with readDataLine's answer for it.
struct PendingLine {
    bool pending = false;
    int got = 0;
};

// What the words of a line of reference values are.
enum class ReferenceWords {
    Values,      // every word is a value (a line without words has none)
    Unreadable,  // a word is none: `word` is the first such
};

// Adds the reference values of the line from `at` on, up to the first word
// that is none.
ReferenceWords takeReferenceValues(const std::string& line, std::size_t at,
                                   ReferenceValues& reference, std::string_view& word) {
    for (;;) {
        while (at < line.size() && line[at] == ' ') ++at;
        std::size_t last = at;
        while (last < line.size() && line[last] != ' ') ++last;
        if (last == at) return ReferenceWords::Values;
        Complex value;
        if (!readReferenceValue(line, at, last, value)) {
            word = std::string_view(line).substr(at, last - at);
            return ReferenceWords::Unreadable;
        }
        addReference(reference, value);
        at = last;
    }
}

// A "[Reference]" that gives a word that is no value, or no value at all:
// the file's reference impedance is unknown, and the option line's R is no
// stand-in for it.
bool refuseReference(LoadSettings& load, const ReferenceValues& reference, std::string_view word) {
    failWith(load, LoadFailure::UnusableReference);
    load.report.reference = reference;
    load.report.unreadableReference.assign(word.substr(0, 40));
    if (word.size() > 40) load.report.unreadableReference += "...";
    return false;
}

// Passes over an information block up to its "[End Information]" line.
// Answers -1 when that line came, else readDataLine's answer for what ended
// the search (the file's end, a dimensions line after data).
int skipInformation(LoadSettings& load, Sweep& sweep) {
    std::size_t valuesAt = 0;
    for (;;) {
        const int got = readDataLine(load, sweep);
        if (got != -1) return got;
        if (keywordOf(load.buffers.line, valuesAt) == Keyword::EndInformation) return -1;
    }
}

// Reads the keyword lines that follow a version 2 file's option line, up to
// "[Network Data]", or up to the first data line, a keyword that ends the
// data or the file's end, which are left pending. The values of "[Reference]"
// go on over the following lines until there is one per port. False, with the
// failure noted, when the file declares another port count than one or two.
bool readKeywords(LoadSettings& load, Sweep& sweep, Keywords& keywords, PendingLine& pending) {
    const std::string& line = load.buffers.line;
    int got = readDataLine(load, sweep);
    for (;;) {
        std::size_t valuesAt = 0;
        const Keyword keyword = got == -1 ? keywordOf(line, valuesAt) : Keyword::None;
        switch (keyword) {
            case Keyword::None:
            case Keyword::NoiseData:
            case Keyword::End:
                pending = {true, got};
                return true;
            case Keyword::NetworkData:
                keywords.networkData = true;
                return true;
            case Keyword::NumberOfPorts:
                keywords.ports = takeNumber(line, valuesAt);
                if (keywords.ports != 1 && keywords.ports != 2) {
                    failWith(load, LoadFailure::TooManyPorts);
                    load.report.declaredPorts = keywords.ports;
                    return false;
                }
                break;
            case Keyword::TwoPortDataOrder:
                keywords.order12_21 = firstValueIs(line, valuesAt, "12_21");
                break;
            case Keyword::MatrixFormat:
                keywords.matrix = firstValueIs(line, valuesAt, "UPPER")   ? MatrixForm::Upper
                                  : firstValueIs(line, valuesAt, "LOWER") ? MatrixForm::Lower
                                                                          : MatrixForm::Full;
                break;
            case Keyword::Reference: {
                keywords.reference = {};
                std::string_view word;
                if (takeReferenceValues(line, valuesAt, keywords.reference, word) ==
                    ReferenceWords::Unreadable)
                    return refuseReference(load, keywords.reference, word);
                const double ports = keywords.ports > 0
                                         ? keywords.ports
                                         : std::max<double>(manyPortsOfName(load.measurementPath),
                                                            portCountOf(load.measurementPath));
                // The values go on over the lines that start with one.
                std::size_t ignored = 0;
                got = readDataLine(load, sweep);
                while (got == -1 && keywords.reference.count < ports &&
                       keywordOf(line, ignored) == Keyword::None) {
                    const int before = keywords.reference.count;
                    if (takeReferenceValues(line, 0, keywords.reference, word) ==
                        ReferenceWords::Unreadable) {
                        if (keywords.reference.count > before)
                            return refuseReference(load, keywords.reference, word);
                        break;
                    }
                    got = readDataLine(load, sweep);
                }
                if (keywords.reference.count == 0) return refuseReference(load, {}, {});
                continue;  // the line in hand is taken for what it is
            }
            case Keyword::BeginInformation:
                got = skipInformation(load, sweep);
                if (got != -1) {
                    pending = {true, got};
                    return true;
                }
                break;
            default:
                break;
        }
        got = readDataLine(load, sweep);
    }
}

// Whether the line, without its leading and trailing blanks, equals the header.
bool equalsHeader(const std::string& line, const std::string& header) {
    std::size_t first = textStart(line);
    std::size_t last = line.size();
    while (last > first && line[last - 1] == ' ') --last;
    return std::string_view(line.data() + first, last - first) == header;
}

// Common-mode companion of a one-port file: same name, extension "cm". A
// fresh load looks for it and sets cmMode; a reload reads it when cmMode says
// it is in use. The companion is read up to its line equal to the header and,
// with toNetworkData (a version 2 file whose data follow "[Network Data]"), on
// to its own "[Network Data]" line. False, with the failure noted, when it is
// there but cannot be used.
bool openCompanion(LoadSettings& load, int portCount, const MeasurementText* text,
                   bool toNetworkData) {
    LoadBuffers& buffers = load.buffers;
    const bool fresh = isFreshLoad(load.loadOrigin);
    if (fresh) load.cmMode = freshCmMode(portCount);
    if (fresh ? portCount != 1 : !companionInUse(load.cmMode)) return true;

    const std::string& path = load.measurementPath;
    const std::size_t dot = path.rfind('.');
    load.companionPath.assign(path, 0, dot == std::string::npos ? 0 : dot + 1);
    load.companionPath += "cm";
    if (text != nullptr && text->companion.has_value()) {
        openTextInMemory(buffers.companionFile, *text->companion);
    } else if (text != nullptr ||
               !openTextFile(buffers.companionFile, load.companionPath.c_str())) {
        // No such file: the measurement has no companion. One that is there
        // but cannot be opened would silently change the results.
        if (text == nullptr && errno != ENOENT && errno != ENOTDIR) {
            failWith(load, LoadFailure::CannotOpen, errno, true);
            return false;
        }
        load.cmMode = CmMode::None;
        return true;
    }
    bool headerSeen = false;
    for (;;) {
        if (!readTextLine(buffers.companionFile, buffers.companionLine)) {
            if (fileTrouble(buffers.companionFile)) {
                noteFileTrouble(load, buffers.companionFile, true, headerSeen);
            } else {
                failWith(load,
                         headerSeen ? LoadFailure::CompanionEndedEarly
                                    : LoadFailure::CompanionHeaderMissing,
                         0, true);
            }
            return false;
        }
        cleanLine(buffers.companionLine, FileVariant::Touchstone);
        std::size_t valuesAt = 0;
        if (headerSeen) {
            if (keywordOf(buffers.companionLine, valuesAt) == Keyword::NetworkData) break;
            continue;
        }
        capitalise(buffers.companionLine);
        if (!equalsHeader(buffers.companionLine, buffers.header)) continue;
        headerSeen = true;
        if (!toNetworkData) break;
    }
    markProgress(buffers.companionFile);
    return true;
}

// What the header and the companion settle for every sample of a pass.
struct SampleForm {
    FileVariant variant = FileVariant::Touchstone;
    DataFormat format = DataFormat::RealImaginary;
    NetworkParameter parameter = NetworkParameter::S;
    bool touchstone = true;
    bool version2 = false;
    // Z or Y parameters: normalised to the reference impedance in version 1,
    // in ohms and siemens in version 2.
    bool matrixParameter = false;
    bool companionInUse = false;
    int portCount = 1;
    bool order12_21 = false;
    MatrixForm matrix = MatrixForm::Full;
    CmMode cmMode = CmMode::None;
    double frequencyUnit = 1;  // MHz per unit of the file
    double referenceImpedance = 50;
    // The common-mode trims from the probe description (see takeProbe).
    float cmGain = 0;
    float cmPhase = 0;
};

// Records the header's variant, data form and the reference impedance in
// ohms in the sweep and settles the form of the samples.
SampleForm takeHeader(const LoadSettings& load, Sweep& sweep, const Header& header,
                      const Keywords& keywords, float referenceImpedance) {
    SampleForm form;
    form.companionInUse = companionInUse(load.cmMode);
    sweep.fileVariant = header.variant;
    sweep.dataFormat = header.format;
    if (header.variant == FileVariant::Touchstone) sweep.referenceImpedance = referenceImpedance;
    form.variant = header.variant;
    form.format = header.format;
    form.parameter = header.parameter;
    form.touchstone = header.variant == FileVariant::Touchstone;
    form.version2 = header.version2;
    form.matrixParameter = form.touchstone && header.parameter != NetworkParameter::S;
    form.portCount = sweep.portCount;
    form.order12_21 = keywords.order12_21;
    form.matrix = keywords.matrix;
    form.cmMode = load.cmMode;
    sweep.lastPlot =
        (form.touchstone ? 1 : 0) + sweep.portCount + 1 + (form.companionInUse ? 1 : 0);
    form.frequencyUnit = frequencyUnitOf(load.buffers.header);
    form.referenceImpedance = sweep.referenceImpedance;
    return form;
}

// Everything taken from the probe description: the common-mode trims and the
// fit's line constants. Taken again when a dimensions line between the header
// and the first point changes the description.
void takeProbe(const LoadSettings& load, SampleForm& form, FitState& fit) {
    form.cmGain = static_cast<float>(5.52 * power(1.0292, load.geometry.cmGainStep));
    form.cmPhase = static_cast<float>(load.geometry.cmPhaseStep * 0.024543692606170234);
    resetFit(fit, load.geometry);
}

// The numbers of one data line and of the companion's line beside it, as the
// files give them: pairs in the file's data format.
struct Sample {
    double frequencyMhz = 0;
    Complex s11;  // the first pair: S11, or the impedance of a table
    Complex s21;  // two-port only, as are s12 and s22
    Complex s12;
    Complex s22;
    Complex companion;  // one-port with its companion in use
};

enum class SampleRead { Taken, Skipped, End };

// Where the pairs of a point are read from: its data line and, in a version 2
// file, the lines after it that continue the point (lines of an even number
// of words: a pair is never split over two lines).
struct PointCursor {
    std::size_t at = 0;  // the next number of the line in the buffer
    bool version2 = false;
    int pairsOnLine = 0;     // version 2: pairs left on the line in the buffer
    bool continues = false;  // version 2: the next line may continue the point
};

// The point's next pair; (0, 0) when the point has no more. A version 2 line
// read that does not continue the point is left pending.
Complex nextPair(LoadSettings& load, Sweep& sweep, PointCursor& cursor, PendingLine& pending) {
    const std::string& line = load.buffers.line;
    if (!cursor.version2) return takePair(line, cursor.at);
    while (cursor.pairsOnLine == 0) {
        if (!cursor.continues) return {};
        const int got = readDataLine(load, sweep);
        std::size_t ignored = 0;
        const int words =
            got == -1 && keywordOf(line, ignored) == Keyword::None ? wordCount(line) : 1;
        if (words % 2 != 0) {
            pending = {true, got};
            cursor.continues = false;
            return {};
        }
        cursor.at = 0;
        cursor.pairsOnLine = words / 2;
    }
    --cursor.pairsOnLine;
    return takePair(line, cursor.at);
}

// Reads the sample of the data line in the buffer, with the companion's next
// data line. Skipped: a repeated Touchstone frequency (or a version 1 keyword
// line, which reads as frequency 0), or a version 2 line that continues a
// point passed over. End: a falling Touchstone frequency (a noise block
// follows), or a companion that ran out (the load then holds nothing and says
// why).
SampleRead readSample(LoadSettings& load, Sweep& sweep, const SampleForm& form,
                      double& previousFrequency, Sample& sample, PendingLine& pending) {
    LoadBuffers& buffers = load.buffers;
    // Numbers are read in turn from these positions of the two lines.
    const std::string& line = buffers.line;
    PointCursor point;
    std::size_t companionAt = 0;
    if (form.version2) {
        // A point starts on a line of an odd number of words: its frequency
        // and whole pairs.
        const int words = wordCount(line);
        if (words % 2 == 0) return SampleRead::Skipped;
        point.version2 = true;
        point.pairsOnLine = (words - 1) / 2;
        point.continues = true;
    }
    const double f = takeNumber(line, point.at);
    if (form.touchstone) {
        // Keyword lines read as frequency 0 and repeat the start value; a
        // falling frequency starts a noise block.
        if (f == previousFrequency) return SampleRead::Skipped;
        if (f < previousFrequency) return SampleRead::End;
        previousFrequency = f;
    }
    sample.frequencyMhz = f * form.frequencyUnit;

    const std::string& companionLine = buffers.companionLine;
    if (form.companionInUse) {
        if (!readCompanionDataLine(load, form.variant, form.version2)) {
            sweep.lastIndex = -1;
            if (fileTrouble(buffers.companionFile)) {
                noteFileTrouble(load, buffers.companionFile, true, true);
            } else {
                failWith(load, LoadFailure::CompanionEndedEarly, 0, true);
            }
            return SampleRead::End;
        }
        markProgress(buffers.companionFile);
        takeNumber(companionLine, companionAt);  // its frequency is not compared
    }
    if (form.variant == FileVariant::FreqParenTable) {
        takeNumber(line, point.at);
        if (form.companionInUse) takeNumber(companionLine, companionAt);
    }
    sample.s11 = nextPair(load, sweep, point, pending);
    if (form.portCount == 2) {
        const Complex second = nextPair(load, sweep, point, pending);
        const Complex third = nextPair(load, sweep, point, pending);
        if (form.matrix == MatrixForm::Full) {
            sample.s21 = form.order12_21 ? third : second;
            sample.s12 = form.order12_21 ? second : third;
            sample.s22 = nextPair(load, sweep, point, pending);
        } else {
            // One triangle of a symmetric matrix: N12 = N21, then N22.
            sample.s21 = second;
            sample.s12 = second;
            sample.s22 = third;
        }
    } else if (form.companionInUse) {
        sample.companion = takePair(companionLine, companionAt);
    }
    return SampleRead::Taken;
}

// A sample converted: the rectangular quantities shown as curves and the
// probe's input impedance handed to the fit.
struct ConvertedSample {
    Complex s11;  // shown S11 (a one-port Z or Y file: the reflection of its value)
    Complex s21;  // two-port, after conversion of Z or Y matrices, as are s12 and s22
    Complex s12;
    Complex s22;
    bool reverseData = false;     // the two-port file holds S12 and S22
    Complex companionReflection;  // a Touchstone companion's S11
    Complex companionImpedance;   // the companion's impedance, clamped (0 without one)
    Complex impedance;            // the probe's input impedance, clamped
};

// A one-port Z or Y value: the impedance in ohms.
Complex impedanceOfMatrixValue(Complex value, const SampleForm& form) {
    return form.version2 ? unnormalisedToImpedance(value, form.parameter)
                         : normalisedToImpedance(value, form.parameter, form.referenceImpedance);
}

// A one-port Z or Y value: its reflection against the reference impedance.
Complex reflectionOfMatrixValue(Complex value, const SampleForm& form) {
    return normalisedToReflection(
        form.version2 ? normalise(value, form.parameter, form.referenceImpedance) : value,
        form.parameter);
}

// Converts the sample into `out`, which may hold the previous point: every
// field that the sample's form uses is written.
void convertSample(const Sample& sample, const SampleForm& form, ConvertedSample& out) {
    const NetworkParameter parameter = form.parameter;
    const double referenceImpedance = form.referenceImpedance;
    Complex s11 = rectangular(sample.s11, form.format);
    // A one-port Z or Y file gives the impedance itself; its S11 is shown.
    Complex oneportImpedance;
    if (form.matrixParameter && form.portCount == 1) {
        oneportImpedance = impedanceOfMatrixValue(s11, form);
        s11 = reflectionOfMatrixValue(s11, form);
    }

    Complex s21;
    Complex s12;
    Complex s22;
    Complex companion;
    if (form.portCount == 2) {
        s21 = rectangular(sample.s21, form.format);
        out.reverseData = sample.s12.im != 0 || sample.s22.im != 0;
        if (out.reverseData) {
            s12 = rectangular(sample.s12, form.format);
            s22 = rectangular(sample.s22, form.format);
        } else {
            // Files without reverse data: a reciprocal, symmetric two-port.
            s12 = s21;
            s22 = s11;
        }
        if (form.matrixParameter && form.version2) {
            s11 = normalise(s11, parameter, referenceImpedance);
            s21 = normalise(s21, parameter, referenceImpedance);
            s12 = normalise(s12, parameter, referenceImpedance);
            s22 = normalise(s22, parameter, referenceImpedance);
        }
        if (form.matrixParameter) matrixToScattering(parameter, s11, s21, s12, s22);
    } else if (form.companionInUse) {
        companion = rectangular(sample.companion, form.format);
        if (form.touchstone) {
            Complex companionImpedance;
            if (form.matrixParameter) {
                companionImpedance = impedanceOfMatrixValue(companion, form);
                companion = reflectionOfMatrixValue(companion, form);
            }
            out.companionReflection = companion;
            companion = form.matrixParameter
                            ? companionImpedance
                            : reflectionToImpedance(companion, {}, {}, {}, CmMode::None,
                                                    referenceImpedance);
        }
        companion = clampImpedance(companion);
    }

    Complex z = !form.touchstone ? s11
                : form.matrixParameter && form.portCount == 1
                    ? oneportImpedance
                    : reflectionToImpedance(s11, s21, s12, s22, form.cmMode, referenceImpedance);
    if (form.cmMode == CmMode::CompanionSuppressed)
        z = suppressCommonMode(z, companion, form.cmGain, form.cmPhase);
    out.s11 = s11;
    out.s21 = s21;
    out.s12 = s12;
    out.s22 = s22;
    out.companionImpedance = companion;
    out.impedance = clampImpedance(z);
}

// Stores point i of the curves the plot window shows (unless the load keeps
// none) and widens lastPlot to the plots that have data, which it does in
// either case.
void storeCurves(const LoadSettings& load, Sweep& sweep, const SampleForm& form, int i,
                 const ConvertedSample& point) {
    const bool companionPlots = form.portCount != 2 && form.companionInUse;
    if (form.portCount == 2 && point.reverseData) sweep.lastPlot = 6;
    if (companionPlots && form.touchstone) sweep.lastPlot = 5;
    if (!load.keepCurves) return;
    const auto store = [&](Complex value, int plot) {
        storeComponents(value, sweep.plotPairs[plot], sweep.phaseWraps[plot], i,
                        load.componentMode);
    };
    if (form.touchstone) store(point.s11, 3);
    if (form.portCount == 2) {
        store(point.s21, 4);
        if (point.reverseData) {
            store(point.s12, 5);
            store(point.s22, 6);
        }
    } else if (companionPlots) {
        if (form.touchstone) store(point.companionReflection, 5);
        store(point.companionImpedance, 4);
    }
    store(point.impedance, 2);
}

// Notes why the measurement file gave no further line when that was not its
// regular end. A NUL byte on a line that continues the first point (version
// 2) still comes before the first point: the file loads nothing.
void noteMeasurementEnd(LoadSettings& load, Sweep& sweep) {
    if (load.buffers.notText) {
        sweep.lastIndex = -1;
        failWith(load, LoadFailure::NotText);
    } else if (fileTrouble(load.buffers.measurementFile)) {
        sweep.lastIndex = -1;
        noteFileTrouble(load, load.buffers.measurementFile, false, true);
    }
}

void countFitWork(LoadReport& report, const FitState& fit) {
    report.fitPasses += fit.passCount;
    report.mostFitPasses = std::max(report.mostFitPasses, fit.passCount);
    report.fitEvaluations += fit.evaluationCount;
}

// The port count of the file and its reference impedance in ohms. False, with
// the failure noted, when the file has another number of ports than one or
// two, or a reference impedance that is not one positive resistance.
bool takePortsAndReference(LoadSettings& load, Sweep& sweep, const Header& header,
                           const Keywords& keywords, float& referenceImpedance) {
    sweep.portCount = portCountOf(load.measurementPath);
    referenceImpedance = 50;
    if (header.variant != FileVariant::Touchstone) return true;
    const double ports =
        keywords.ports > 0 ? keywords.ports : manyPortsOfName(load.measurementPath);
    if (ports > 2) {
        failWith(load, LoadFailure::TooManyPorts);
        load.report.declaredPorts = ports;
        return false;
    }
    if (ports > 0) sweep.portCount = static_cast<int>(ports);
    // "[Reference]" stands for R of the option line.
    const ReferenceValues& reference =
        keywords.reference.count > 0 ? keywords.reference : header.references;
    if (reference.count == 0) return true;
    referenceImpedance = resistanceOf(reference);
    if (referenceImpedance > 0) return true;
    failWith(load, LoadFailure::UnusableReference);
    load.report.reference = reference;
    return false;
}

PassEnd loadPass(LoadSettings& load, Sweep& sweep, FitState& fit, const MeasurementText* text) {
    Header header;
    if (!startPass(load, sweep, text) || !findHeader(load, sweep, header)) return PassEnd::Done;
    Keywords keywords;
    PendingLine pending;
    if (header.version2 && !readKeywords(load, sweep, keywords, pending)) return PassEnd::Done;
    float referenceImpedance = 50;
    if (!takePortsAndReference(load, sweep, header, keywords, referenceImpedance))
        return PassEnd::Done;
    if (!openCompanion(load, sweep.portCount, text, keywords.networkData)) return PassEnd::Done;
    SampleForm form = takeHeader(load, sweep, header, keywords, referenceImpedance);
    takeProbe(load, form, fit);
    bool dimensionsPending = load.loadOrigin == LoadOrigin::FreshTakingDimensions;
    // A dimensions line between the header and the first point describes the
    // probe for every point.
    const auto takeDimensions = [&] {
        if (dimensionsPending && load.loadOrigin == LoadOrigin::FreshKeepingProbe &&
            sweep.lastIndex < 0) {
            dimensionsPending = false;
            takeProbe(load, form, fit);
        }
    };
    double previousFrequency = 0;
    // Kept across points: each is written wherever the form reads it.
    Sample sample;
    ConvertedSample point;

    for (;;) {
        const int got = pending.pending ? pending.got : readDataLine(load, sweep);
        pending.pending = false;
        takeDimensions();
        if (got == 0) {
            noteMeasurementEnd(load, sweep);
            break;
        }
        if (got == dimensionsAfterData) {
            // The probe is described after some points: take the description
            // and read the file again, so that every point is fitted with it.
            load.loadOrigin = LoadOrigin::FreshKeepingProbe;
            applyDimensionsLine(load.buffers.line, load.geometry);
            return PassEnd::Restart;
        }
        if (form.version2) {
            std::size_t valuesAt = 0;
            const Keyword keyword = keywordOf(load.buffers.line, valuesAt);
            if (keyword == Keyword::NoiseData || keyword == Keyword::End) break;
            if (keyword == Keyword::BeginInformation) {
                const int after = skipInformation(load, sweep);
                if (after != -1) pending = {true, after};
            }
            if (keyword != Keyword::None) continue;
        }
        if (sweep.lastIndex >= sweepCapacity - 1) {
            // Full: the reading ends at the next line that is a point or ends
            // the data, and says which. Lines that are no point are passed
            // over as readSample passes them: in a version 2 file a line of an
            // even number of words continues a point, and a repeated
            // Touchstone frequency is skipped; a falling one starts a noise
            // block.
            if (form.version2 && wordCount(load.buffers.line) % 2 == 0) continue;
            bool further = true;
            if (form.touchstone) {
                std::size_t at = 0;
                const double f = takeNumber(load.buffers.line, at);
                if (f == previousFrequency) continue;
                further = f > previousFrequency;
            }
            load.report.pointsBeyondCapacity = further;
            break;
        }

        const SampleRead read = readSample(load, sweep, form, previousFrequency, sample, pending);
        takeDimensions();  // one that stood between the lines of the first point
        if (read == SampleRead::Skipped) continue;
        if (read == SampleRead::End) break;
        const int i = ++sweep.lastIndex;
        sweep.frequency[i] = sample.frequencyMhz;
        markProgress(load.buffers.measurementFile);
        convertSample(sample, form, point);
        storeCurves(load, sweep, form, i, point);
        storeFitResult(sweep, i, fitPoint(fit, sample.frequencyMhz, point.impedance));
        countFitWork(load.report, fit);
    }

    if (sweep.lastIndex < 0 && load.report.failure == LoadFailure::None)
        failWith(load, LoadFailure::NoPoints);
    return PassEnd::Done;
}

// Loads from the files the paths name, or from text in memory.
void loadFrom(LoadSettings& load, Sweep& sweep, FitState& fit, const MeasurementText* text) {
    // A second pass happens at most once: it runs with FreshKeepingProbe.
    while (loadPass(load, sweep, fit, text) == PassEnd::Restart) {
    }
    closeTextFile(load.buffers.measurementFile);
    closeTextFile(load.buffers.companionFile);
}

// A number as its shortest text that reads back the same ("50", "0.01").
std::string numberText(double value) {
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// The reference values as the file gives them: "50 25", "(50+10j)".
std::string referenceText(const ReferenceValues& reference) {
    std::string text;
    for (int i = 0; i < std::min(reference.count, ReferenceValues::kept); ++i) {
        const Complex value = reference.values[i];
        if (i > 0) text += ' ';
        if (value.im == 0) {
            text += numberText(value.re);
        } else {
            text += '(' + numberText(value.re) + (value.im < 0 ? '-' : '+') +
                    numberText(std::fabs(value.im)) + "j)";
        }
    }
    if (reference.count > ReferenceValues::kept) text += " ...";
    return text;
}

}  // namespace

void loadMeasurement(LoadSettings& load, Sweep& sweep, FitState& fit) {
    loadFrom(load, sweep, fit, nullptr);
}

void loadMeasurementText(LoadSettings& load, const MeasurementText& text, Sweep& sweep,
                         FitState& fit) {
    loadFrom(load, sweep, fit, &text);
}

std::string describeLoadFailure(const LoadSettings& load) {
    const LoadReport& report = load.report;
    const std::string quoted =
        "'" + printableName(report.companion ? load.companionPath : load.measurementPath) + "'";
    const std::string measurement = "'" + printableName(load.measurementPath) + "'";
    switch (report.failure) {
        case LoadFailure::None:
            return {};
        case LoadFailure::CannotOpen:
            return "cannot open " + quoted + ": " + std::strerror(report.systemError);
        case LoadFailure::ReadError:
            return "cannot read " + quoted + ": " + std::strerror(report.systemError);
        case LoadFailure::LineTooLong:
            return "a line of " + quoted + " is longer than " + std::to_string(maxLineBytes) +
                   " bytes";
        case LoadFailure::EmptyFile:
            return quoted + " is empty";
        case LoadFailure::NoHeader:
            return "no header line in " + quoted;
        case LoadFailure::CompanionHeaderMissing:
            return "no line in " + quoted + " equal to the header of " + measurement;
        case LoadFailure::CompanionEndedEarly:
            return quoted + " ends before the data of " + measurement;
        case LoadFailure::NoPoints:
            return "no data points in " + quoted;
        case LoadFailure::NotText:
            return quoted + " is not a text file";
        case LoadFailure::NoHeaderNearStart:
            return "no header line in the first " + std::to_string(maxBytesWithoutProgress) +
                   " bytes of " + quoted;
        case LoadFailure::NoNewPoint:
            return quoted + " goes on for " + std::to_string(maxBytesWithoutProgress) +
                   " bytes without a new data point";
        case LoadFailure::UnreadableParameter:
            return quoted + " holds " + std::string(1, report.parameterLetter) +
                   "-parameters; only S, Y and Z parameters can be read";
        case LoadFailure::TooManyPorts:
            return quoted + " has " + numberText(report.declaredPorts) +
                   " ports; vok reads one- and two-port files";
        case LoadFailure::UnusableReference:
            if (!report.unreadableReference.empty())
                return quoted + "'s reference impedance " +
                       printableName(report.unreadableReference) +
                       " is not one positive number of ohms";
            if (report.reference.count == 0)
                return quoted + "'s [Reference] line gives no reference impedance";
            return quoted + "'s reference impedance " + referenceText(report.reference) +
                   " is not one positive number of ohms";
    }
    return {};
}

}  // namespace vok
