#include "input/measurement_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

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
// header, capitalised and trimmed, stays in buffers.header. False, with the
// failure noted, when the file holds no header or names parameters that
// cannot be read.
bool findHeader(LoadSettings& load, Sweep& sweep, Header& header) {
    LoadBuffers& buffers = load.buffers;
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
        header = classifyHeader(buffers.line);
    }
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

// Common-mode companion of a one-port file: same name, extension "cm". A
// fresh load looks for it and sets cmMode; a reload reads it when cmMode says
// it is in use. The companion is read up to its line equal to the header.
// False, with the failure noted, when it is there but cannot be used.
bool openCompanion(LoadSettings& load, int portCount, const MeasurementText* text) {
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
    for (;;) {
        if (!readTextLine(buffers.companionFile, buffers.companionLine)) {
            if (fileTrouble(buffers.companionFile)) {
                noteFileTrouble(load, buffers.companionFile, true, false);
            } else {
                failWith(load, LoadFailure::CompanionHeaderMissing, 0, true);
            }
            return false;
        }
        cleanLine(buffers.companionLine, FileVariant::Touchstone);
        capitalise(buffers.companionLine);
        trimInto(buffers.companionLine, buffers.line);
        if (buffers.line == buffers.header) break;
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
    bool normalised = false;  // Z or Y matrices normalised to the reference impedance
    bool companionInUse = false;
    int portCount = 1;
    CmMode cmMode = CmMode::None;
    double frequencyUnit = 1;  // MHz per unit of the file
    double referenceImpedance = 50;
    // The common-mode trims from the probe description (see takeProbe).
    float cmGain = 0;
    float cmPhase = 0;
};

// Records the header's variant and data form in the sweep and settles the form
// of the samples.
SampleForm takeHeader(const LoadSettings& load, Sweep& sweep, const Header& header) {
    SampleForm form;
    form.companionInUse = companionInUse(load.cmMode);
    sweep.fileVariant = header.variant;
    sweep.dataFormat = header.format;
    if (header.variant == FileVariant::Touchstone)
        sweep.referenceImpedance = header.referenceImpedance;
    form.variant = header.variant;
    form.format = header.format;
    form.parameter = header.parameter;
    form.touchstone = header.variant == FileVariant::Touchstone;
    // Z and Y files hold matrices normalised to the reference impedance.
    form.normalised = form.touchstone && header.parameter != NetworkParameter::S;
    form.portCount = sweep.portCount;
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

// Reads the sample of the data line in the buffer, with the companion's next
// data line. Skipped: a Touchstone keyword line or a repeated frequency. End:
// a falling Touchstone frequency (a noise block follows), or a companion that
// ran out (the load then holds nothing and says why).
SampleRead readSample(LoadSettings& load, Sweep& sweep, const SampleForm& form,
                      double& previousFrequency, Sample& sample) {
    LoadBuffers& buffers = load.buffers;
    // Numbers are read in turn from these positions of the two lines.
    const std::string& line = buffers.line;
    std::size_t at = 0;
    std::size_t companionAt = 0;
    const double f = takeNumber(line, at);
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
        if (!readCompanionDataLine(load, form.variant)) {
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
        takeNumber(line, at);
        if (form.companionInUse) takeNumber(companionLine, companionAt);
    }
    sample.s11 = takePair(line, at);
    if (form.portCount == 2) {
        sample.s21 = takePair(line, at);
        sample.s12 = takePair(line, at);
        sample.s22 = takePair(line, at);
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

// Converts the sample into `out`, which may hold the previous point: every
// field that the sample's form uses is written.
void convertSample(const Sample& sample, const SampleForm& form, ConvertedSample& out) {
    const NetworkParameter parameter = form.parameter;
    const double referenceImpedance = form.referenceImpedance;
    Complex s11 = rectangular(sample.s11, form.format);
    // A one-port Z or Y file gives the impedance itself; its S11 is shown.
    Complex oneportImpedance;
    if (form.normalised && form.portCount == 1) {
        oneportImpedance = normalisedToImpedance(s11, parameter, referenceImpedance);
        s11 = normalisedToReflection(s11, parameter);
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
        if (form.normalised) matrixToScattering(parameter, s11, s21, s12, s22);
    } else if (form.companionInUse) {
        companion = rectangular(sample.companion, form.format);
        if (form.touchstone) {
            Complex companionImpedance;
            if (form.normalised) {
                companionImpedance =
                    normalisedToImpedance(companion, parameter, referenceImpedance);
                companion = normalisedToReflection(companion, parameter);
            }
            out.companionReflection = companion;
            companion = form.normalised ? companionImpedance
                                        : reflectionToImpedance(companion, {}, {}, {}, CmMode::None,
                                                                referenceImpedance);
        }
        companion = clampImpedance(companion);
    }

    Complex z = !form.touchstone ? s11
                : form.normalised && form.portCount == 1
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
// regular end.
void noteMeasurementEnd(LoadSettings& load, Sweep& sweep) {
    if (load.buffers.notText) {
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

PassEnd loadPass(LoadSettings& load, Sweep& sweep, FitState& fit, const MeasurementText* text) {
    Header header;
    if (!startPass(load, sweep, text) || !findHeader(load, sweep, header)) return PassEnd::Done;
    sweep.portCount = portCountOf(load.measurementPath);
    if (!openCompanion(load, sweep.portCount, text)) return PassEnd::Done;
    SampleForm form = takeHeader(load, sweep, header);
    takeProbe(load, form, fit);
    bool dimensionsPending = load.loadOrigin == LoadOrigin::FreshTakingDimensions;
    double previousFrequency = 0;
    // Kept across points: each is written wherever the form reads it.
    Sample sample;
    ConvertedSample point;

    for (;;) {
        const int got = readDataLine(load, sweep);
        if (dimensionsPending && load.loadOrigin == LoadOrigin::FreshKeepingProbe &&
            sweep.lastIndex < 0) {
            dimensionsPending = false;
            takeProbe(load, form, fit);
        }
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
        if (sweep.lastIndex >= sweepCapacity - 1) break;

        const SampleRead read = readSample(load, sweep, form, previousFrequency, sample);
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

}  // namespace vok
