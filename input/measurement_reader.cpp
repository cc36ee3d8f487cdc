#include "input/measurement_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

#include "input/conversion.h"
#include "input/dimensions_line.h"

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
        if (load.loadOrigin == -1 && isDimensionsLine(buffers.line)) {
            if (sweep.lastIndex >= 0) return dimensionsAfterData;
            load.loadOrigin = -2;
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
    float referenceImpedance = 50;
    NetworkParameter parameter = NetworkParameter::S;
};

// Whether text[first, last) is a whole number as takeNumber reads one: sign,
// digits with an optional point, exponent with E or D (the line is in capitals).
bool isNumberToken(const char* first, const char* last) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = first;
    if (p != last && (*p == '+' || *p == '-')) ++p;
    bool digits = false;
    while (p != last && digit(*p)) {
        ++p;
        digits = true;
    }
    if (p != last && *p == '.') ++p;
    while (p != last && digit(*p)) {
        ++p;
        digits = true;
    }
    if (!digits) return false;
    if (p != last && (*p == 'E' || *p == 'D')) {
        ++p;
        if (p != last && (*p == '+' || *p == '-')) ++p;
        if (p == last || !digit(*p)) return false;
        while (p != last && digit(*p)) ++p;
    }
    return p == last;
}

bool hasControlByte(const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Whether a capitalised line from its "#" at `at` holds only what a
// Touchstone option line may hold: a frequency unit, a parameter letter, a
// data form and "R" with the reference impedance ("R50" as one word too).
// The parameter letter, when there is one, goes to `parameter`.
bool isOptionLine(const std::string& line, std::size_t at, NetworkParameter& parameter) {
    static constexpr std::string_view words[] = {"HZ", "KHZ", "MHZ", "GHZ", "DB", "MA", "RI"};
    const char* p = line.data() + at + 1;  // behind the "#"
    const char* end = line.data() + line.size();
    bool afterR = false;
    bool letterSeen = false;
    while (p != end) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        const char* first = p;
        while (p != end && *p != ' ') ++p;
        const std::string_view word(first, static_cast<std::size_t>(p - first));
        const bool number = afterR && isNumberToken(first, p);
        afterR = false;
        if (number) continue;
        if (word == "R") {
            afterR = true;
            continue;
        }
        if (word.size() > 1 && word[0] == 'R' && isNumberToken(first + 1, p)) continue;
        if (std::find(std::begin(words), std::end(words), word) != std::end(words)) continue;
        if (word.size() == 1 && !letterSeen) {
            letterSeen = true;
            switch (word[0]) {
                case 'S':
                    parameter = NetworkParameter::S;
                    continue;
                case 'Y':
                    parameter = NetworkParameter::Y;
                    continue;
                case 'Z':
                    parameter = NetworkParameter::Z;
                    continue;
                case 'G':
                    parameter = NetworkParameter::G;
                    continue;
                case 'H':
                    parameter = NetworkParameter::H;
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
Header classifyHeader(std::string& line) {
    Header header;
    if (hasControlByte(line)) return header;
    std::size_t at = textStart(line);
    if (startsWith(line, at, "FREQ(")) {
        header = {true, FileVariant::FreqParenTable};
    } else if (startsWith(line, at, "\"FREQ")) {
        header = {true, FileVariant::FreqTable};
        if (line.find('|') != std::string::npos) header.format = DataFormat::MagnitudeAngle;
    } else if (startsWith(line, at, "#FREQ")) {
        header = {true, FileVariant::FreqTable};
    } else if (startsWith(line, at, "#")) {
        if (!isOptionLine(line, at, header.parameter)) return header;
        header.found = true;
        header.variant = FileVariant::Touchstone;
        if (line.find("DB") != std::string::npos) {
            header.format = DataFormat::DecibelAngle;
        } else if (line.find("RI") != std::string::npos) {
            header.format = DataFormat::RealImaginary;
        } else {
            header.format = DataFormat::MagnitudeAngle;
        }
        const std::size_t r = line.find("R ");
        if (r != std::string::npos) {
            // Blank everything up to the number so that takeNumber reads it.
            std::fill(line.begin(), line.begin() + static_cast<long>(r) + 1, ' ');
            header.referenceImpedance = static_cast<float>(takeNumber(line));
        }
    }
    return header;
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

// Lines of the companion file until a data line; false when it runs out.
bool readCompanionDataLine(LoadSettings& load, FileVariant variant) {
    LoadBuffers& buffers = load.buffers;
    for (;;) {
        if (!readTextLine(buffers.companionFile, buffers.companionLine)) return false;
        if (cleanLine(buffers.companionLine, variant) < 0) return true;
    }
}

PassEnd loadPass(LoadSettings& load, Sweep& sweep, FitState& fit) {
    LoadBuffers& buffers = load.buffers;
    const bool curves = load.keepCurves;
    for (int plot = firstPairPlot; plot <= lastPairPlot && curves; ++plot) {
        sweep.plotPairs[plot].second(-1) = 0;
        sweep.phaseWraps[plot] = 0;
    }
    double previousFrequency = 0;
    sweep.lastIndex = -1;
    sweep.fileVariant = FileVariant::Touchstone;
    sweep.dataFormat = DataFormat::RealImaginary;
    sweep.commentWidth = 0;
    load.report = {};

    closeTextFile(buffers.measurementFile);
    closeTextFile(buffers.companionFile);
    if (!openTextFile(buffers.measurementFile, load.measurementPath.c_str())) {
        failWith(load, LoadFailure::CannotOpen, errno);
        return PassEnd::Done;
    }
    buffers.notText = false;

    // Header search, with the Touchstone clean-up rules.
    Header header;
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
            return PassEnd::Done;
        }
        capitalise(buffers.line);
        trimInto(buffers.line, buffers.header);
        header = classifyHeader(buffers.line);
    }
    markProgress(buffers.measurementFile);
    if (header.parameter == NetworkParameter::G || header.parameter == NetworkParameter::H) {
        failWith(load, LoadFailure::UnreadableParameter);
        load.report.parameterLetter = header.parameter == NetworkParameter::G ? 'G' : 'H';
        return PassEnd::Done;
    }
    const NetworkParameter parameter = header.parameter;

    const std::string& path = load.measurementPath;
    const std::size_t dot = path.rfind('.');
    const std::size_t portCharacter = dot == std::string::npos ? 1 : dot + 2;
    sweep.portCount = portCharacter < path.size() && path[portCharacter] == '2' ? 2 : 1;

    // Common-mode companion of a one-port file: same name, extension "cm".
    if (load.loadOrigin < 0) load.cmMode = -sweep.portCount;
    const int companionPorts = load.loadOrigin < 0 ? sweep.portCount : std::abs(load.cmMode);
    if (companionPorts == 1) {
        load.companionPath.assign(path, 0, dot == std::string::npos ? 0 : dot + 1);
        load.companionPath += "cm";
        if (!openTextFile(buffers.companionFile, load.companionPath.c_str())) {
            // No such file: the measurement has no companion. One that is
            // there but cannot be opened would silently change the results.
            if (errno != ENOENT && errno != ENOTDIR) {
                failWith(load, LoadFailure::CannotOpen, errno, true);
                return PassEnd::Done;
            }
            load.cmMode = 0;
        } else {
            for (;;) {
                if (!readTextLine(buffers.companionFile, buffers.companionLine)) {
                    if (fileTrouble(buffers.companionFile)) {
                        noteFileTrouble(load, buffers.companionFile, true, false);
                    } else {
                        failWith(load, LoadFailure::CompanionHeaderMissing, 0, true);
                    }
                    return PassEnd::Done;
                }
                cleanLine(buffers.companionLine, FileVariant::Touchstone);
                capitalise(buffers.companionLine);
                trimInto(buffers.companionLine, buffers.line);
                if (buffers.line == buffers.header) break;
            }
            markProgress(buffers.companionFile);
        }
    }
    const bool companionInUse = std::abs(load.cmMode) == 1;

    sweep.fileVariant = header.variant;
    sweep.dataFormat = header.format;
    if (header.variant == FileVariant::Touchstone)
        sweep.referenceImpedance = header.referenceImpedance;
    const bool touchstone = header.variant == FileVariant::Touchstone;
    // Z and Y files hold matrices normalised to the reference impedance.
    const bool normalised = touchstone && parameter != NetworkParameter::S;
    sweep.lastPlot = (touchstone ? 1 : 0) + sweep.portCount + 1 + (companionInUse ? 1 : 0);

    const double frequencyUnit = frequencyUnitOf(buffers.header);
    const double referenceImpedance = sweep.referenceImpedance;
    const DataFormat format = sweep.dataFormat;

    // Everything taken from the probe description: the common-mode trims and
    // the fit's line constants. Taken again when a dimensions line between the
    // header and the first point changes the description.
    float cmGain = 0;
    float cmPhase = 0;
    const auto takeProbe = [&] {
        cmGain = static_cast<float>(5.52 * power(1.0292, load.geometry.cmGainStep));
        cmPhase = static_cast<float>(load.geometry.cmPhaseStep * 0.024543692606170234);
        resetFit(fit, load.geometry);
    };
    takeProbe();
    bool dimensionsPending = load.loadOrigin == -1;

    for (;;) {
        const int got = readDataLine(load, sweep);
        if (dimensionsPending && load.loadOrigin == -2 && sweep.lastIndex < 0) {
            dimensionsPending = false;
            takeProbe();
        }
        if (got == 0) {
            if (buffers.notText) {
                failWith(load, LoadFailure::NotText);
            } else if (fileTrouble(buffers.measurementFile)) {
                sweep.lastIndex = -1;
                noteFileTrouble(load, buffers.measurementFile, false, true);
            }
            break;
        }
        if (got == dimensionsAfterData) {
            // The probe is described after some points: take the description
            // and read the file again, so that every point is fitted with it.
            load.loadOrigin = -2;
            applyDimensionsLine(buffers.line, load.geometry);
            return PassEnd::Restart;
        }
        if (sweep.lastIndex >= sweepCapacity - 1) break;

        // Numbers are read in turn from these positions of the two lines.
        const std::string& line = buffers.line;
        std::size_t at = 0;
        std::size_t companionAt = 0;
        const double f = takeNumber(line, at);
        if (touchstone) {
            // Keyword lines read as frequency 0 and repeat the start value; a
            // falling frequency starts a noise block.
            if (f == previousFrequency) continue;
            if (f < previousFrequency) break;
            previousFrequency = f;
        }
        const double frequencyMhz = f * frequencyUnit;

        const std::string& companionLine = buffers.companionLine;
        if (companionInUse) {
            if (!readCompanionDataLine(load, sweep.fileVariant)) {
                sweep.lastIndex = -1;
                if (fileTrouble(buffers.companionFile)) {
                    noteFileTrouble(load, buffers.companionFile, true, true);
                } else {
                    failWith(load, LoadFailure::CompanionEndedEarly, 0, true);
                }
                break;
            }
            markProgress(buffers.companionFile);
            takeNumber(companionLine, companionAt);  // its frequency is not compared
        }
        if (header.variant == FileVariant::FreqParenTable) {
            takeNumber(line, at);
            if (companionInUse) takeNumber(companionLine, companionAt);
        }

        const int i = ++sweep.lastIndex;
        sweep.frequency[i] = frequencyMhz;
        markProgress(buffers.measurementFile);
        Complex s11 = rectangular(takePair(line, at), format);
        // A one-port Z or Y file gives the impedance itself; its S11 is shown.
        Complex oneportImpedance;
        if (normalised && sweep.portCount == 1) {
            oneportImpedance = normalisedToImpedance(s11, parameter, referenceImpedance);
            s11 = normalisedToReflection(s11, parameter);
        }

        Complex s21;
        Complex s12;
        Complex s22;
        Complex companion;
        bool reverseData = false;
        if (sweep.portCount == 2) {
            const Complex s21Read = takePair(line, at);
            const Complex s12Read = takePair(line, at);
            const Complex s22Read = takePair(line, at);
            s21 = rectangular(s21Read, format);
            reverseData = s12Read.im != 0 || s22Read.im != 0;
            if (reverseData) {
                s12 = rectangular(s12Read, format);
                s22 = rectangular(s22Read, format);
                sweep.lastPlot = 6;
            } else {
                // Files without reverse data: a reciprocal, symmetric two-port.
                s12 = s21;
                s22 = s11;
            }
            if (normalised) matrixToScattering(parameter, s11, s21, s12, s22);
        }
        if (touchstone && curves)
            storeComponents(s11, sweep.plotPairs[3], sweep.phaseWraps[3], i, load.componentMode);
        if (sweep.portCount == 2) {
            if (curves) {
                storeComponents(s21, sweep.plotPairs[4], sweep.phaseWraps[4], i,
                                load.componentMode);
                if (reverseData) {
                    storeComponents(s12, sweep.plotPairs[5], sweep.phaseWraps[5], i,
                                    load.componentMode);
                    storeComponents(s22, sweep.plotPairs[6], sweep.phaseWraps[6], i,
                                    load.componentMode);
                }
            }
        } else if (companionInUse) {
            companion = rectangular(takePair(companionLine, companionAt), format);
            if (touchstone) {
                Complex companionImpedance;
                if (normalised) {
                    companionImpedance =
                        normalisedToImpedance(companion, parameter, referenceImpedance);
                    companion = normalisedToReflection(companion, parameter);
                }
                if (curves)
                    storeComponents(companion, sweep.plotPairs[5], sweep.phaseWraps[5], i,
                                    load.componentMode);
                companion = normalised ? companionImpedance
                                       : reflectionToImpedance(companion, {}, {}, {}, 0,
                                                               referenceImpedance);
                sweep.lastPlot = 5;
            }
            companion = clampImpedance(companion);
            if (curves)
                storeComponents(companion, sweep.plotPairs[4], sweep.phaseWraps[4], i,
                                load.componentMode);
        }

        Complex z = !touchstone ? s11
                    : normalised && sweep.portCount == 1
                        ? oneportImpedance
                        : reflectionToImpedance(s11, s21, s12, s22, load.cmMode, referenceImpedance);
        if (load.cmMode == -1) z = suppressCommonMode(z, companion, cmGain, cmPhase);
        z = clampImpedance(z);
        if (curves)
            storeComponents(z, sweep.plotPairs[2], sweep.phaseWraps[2], i, load.componentMode);
        storeFitResult(sweep, i, fitPoint(fit, frequencyMhz, z));
        load.report.fitPasses += fit.passCount;
        load.report.mostFitPasses = std::max(load.report.mostFitPasses, fit.passCount);
        load.report.fitEvaluations += fit.evaluationCount;
    }

    if (sweep.lastIndex < 0 && load.report.failure == LoadFailure::None)
        failWith(load, LoadFailure::NoPoints);
    return PassEnd::Done;
}

}  // namespace

void loadMeasurement(LoadSettings& load, Sweep& sweep, FitState& fit) {
    // A second pass happens at most once: it runs with loadOrigin -2.
    while (loadPass(load, sweep, fit) == PassEnd::Restart) {
    }
    closeTextFile(load.buffers.measurementFile);
    closeTextFile(load.buffers.companionFile);
}

std::string describeLoadFailure(const LoadSettings& load) {
    const LoadReport& report = load.report;
    const std::string quoted =
        "'" + (report.companion ? load.companionPath : load.measurementPath) + "'";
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
            return "no line in " + quoted + " equal to the header of '" + load.measurementPath +
                   "'";
        case LoadFailure::CompanionEndedEarly:
            return quoted + " ends before the data of '" + load.measurementPath + "'";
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
    }
    return {};
}
