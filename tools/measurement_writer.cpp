/*
 * Builds the text of synthetic probe measurements from a MeasurementPlan, and draws such plans at
 * random from a seed. For each point, the frequency is spelled to 12 digits and read back by
 * frequencyMhz, so the sample is computed at exactly the frequency the file shows. sampleAt turns
 * the probe model's impedance into the quantity the file holds: S, Z or Y, one- or two-port, or a
 * companion's common-mode path. dataLine spells that sample as one point, and fileText wraps the
 * points in comments, header, keyword lines, dimensions line and noise block. writeMeasurementFile
 * writes the result, and randomMeasurement narrows its sweep until every point lies within a
 * quarter wavelength.
 */
#include "tools/measurement_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "input/dimensions_line.h"
#include "input/line_text.h"
#include "model/probe_model.h"

namespace vok {

namespace {

// Angles of magnitude/angle and dB/angle pairs are written in degrees.
constexpr double radiansPerDegree = 3.14159265358979323846 / 180;

// MHz per file unit. Any unit other than GHz, MHz or kHz counts as Hz. For example, 2.5 MHz in kHz
// is written as 2.5 / 0.001 = 2500.
double unitFactor(const std::string& unit) {
    if (unit == "GHz") return 1000;
    if (unit == "MHz") return 1;
    if (unit == "kHz") return 0.001;
    return 0.000001;
}

// The shortest general spelling with at most `digits` significant digits, e.g. number(0.1, 12)
// gives "0.1"; 64 characters hold any double at up to 17 digits.
std::string number(double value, int digits) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    return std::string(text, end);
}

// A sample number in the plan's spelling; reads back as number(value, digits) does.
std::string spelled(double value, int digits, unsigned spelling) {
    char text[64];
    const auto format = (spelling & ScientificNumbers) != 0 ? std::chars_format::scientific
                                                            : std::chars_format::general;
    // Scientific precision counts only the digits after the point, so digits - 1 keeps the same
    // number of significant digits: 1234 at 3 digits becomes "1.23e+03".
    const int precision = (spelling & ScientificNumbers) != 0 ? digits - 1 : digits;
    std::string out(text, std::to_chars(text, text + sizeof text, value, format, precision).ptr);
    const std::size_t e = out.find('e');
    // Only the exponent letter changes; when both flags are set, DExponent wins and gives 'D'.
    if (e != std::string::npos && (spelling & (CapitalExponent | DExponent)) != 0)
        out[e] = (spelling & DExponent) != 0 ? 'D' : 'E';
    // Drops the zero before the point: "0.5" becomes ".5" and "-0.5" becomes "-.5". Numbers such
    // as "10.5" keep their zero, because only "0." at the start (after any minus) matches.
    if ((spelling & NoLeadingZero) != 0) {
        const std::size_t zero = out[0] == '-' ? 1 : 0;
        if (out.compare(zero, 2, "0.") == 0) out.erase(zero, 1);
    }
    // Only non-negative numbers get a plus sign, so "-" is never preceded by "+".
    if ((spelling & PlusSign) != 0 && out[0] != '-') out.insert(0, "+");
    return out;
}

// The frequency of point i in file units, as written.
std::string frequencyText(const MeasurementPlan& plan, int index) {
    // t runs from 0 at the first point to 1 at the last; a single point gets t = 0, the start.
    // Logarithmically, start 1, stop 100 and 3 points give 1, 10 and 100 MHz.
    const double t = plan.points > 1 ? static_cast<double>(index) / (plan.points - 1) : 0.0;
    const double mhz = plan.logarithmic ? plan.startMhz * std::pow(plan.stopMhz / plan.startMhz, t)
                                        : plan.startMhz + (plan.stopMhz - plan.startMhz) * t;
    return number(mhz / unitFactor(plan.unit), 12);
}

Complex add(Complex a, Complex b) {
    return {a.re + b.re, a.im + b.im};
}
Complex sub(Complex a, Complex b) {
    return {a.re - b.re, a.im - b.im};
}
Complex scale(Complex a, double k) {
    return {a.re * k, a.im * k};
}
Complex inverse(Complex a) {
    return complexDivide({1, 0}, a);
}

// The common-mode path: a resistance in series with a capacitance.
Complex commonModePath(const MeasurementPlan& plan, double mhz) {
    // -1e12 / (omega * C) is the capacitor's reactance with C in picofarads. At 10 MHz and 100 pF
    // it is -1e12 / (6.283e7 * 100), about -159 ohms, in series with the resistance.
    const double omega = 2 * 3.14159265358979323846 * 1e6 * mhz;
    return {plan.commonModeResistance, -1e12 / (omega * plan.commonModeCapacitancePf)};
}

// One point's values before spelling. Only the fields that the plan's ports and companion setting
// need are filled.
struct Sample {
    Complex first;  // S11, or the impedance in tables
    Complex s21, s12, s22;
    Complex companion;  // S11 (Touchstone) or impedance of the companion file
};

// The reflection coefficient against r0: z = r0 gives 0, a short gives -1 and a very large z
// approaches +1.
Complex reflection(Complex z, double r0) {
    return complexDivide(sub(z, {r0, 0}), add(z, {r0, 0}));
}

// Z and Y are normalised to this resistance: R in version 1, 1 ohm (none) in
// version 2.
double matrixScale(const MeasurementPlan& plan) {
    // For example, a version 1 Z file with R 50 writes a 100-ohm impedance as 2, and a version 2
    // file writes it as 100.
    return plan.keywordLines ? 1 : plan.referenceImpedance;
}

// A one-port impedance as a Touchstone file of the plan's parameter holds it.
Complex fileQuantity(const MeasurementPlan& plan, Complex z) {
    // Z is divided by the scale and Y is the inverse of z times the scale; every other parameter
    // letter gives S, the reflection against the reference impedance.
    const double r0 = plan.referenceImpedance;
    if (plan.parameter == 'Z') return scale(z, 1 / matrixScale(plan));
    if (plan.parameter == 'Y') return scale(inverse(z), matrixScale(plan));
    return reflection(z, r0);
}

// The impedance of a probe whose rod has lost contact with the soil: all but
// an open circuit, 100 kilohms, which no soil gives.
constexpr Complex lostContactOhms = {1e5, 0};

Sample sampleAt(const MeasurementPlan& plan, const ProbeGeometry& geometry, double mhz,
                bool contactLost = false) {
    // A lost-contact point skips the model, so the soil has no effect on that point.
    const Complex z = contactLost
                          ? lostContactOhms
                          : probeInputImpedance(geometry, mhz, soilPermittivity(plan.soil, mhz),
                                                soilConductivity(plan.soil, mhz));
    const double r0 = plan.referenceImpedance;
    const bool touchstone = plan.layout == FileLayout::Touchstone;
    Sample sample;
    if (plan.ports == 2) {
        // Chain matrix of shunt Y1, series Z, shunt Y2, converted to S-parameters.
        const Complex y1 = inverse(commonModePath(plan, mhz));
        const Complex y2 = plan.reverseData ? scale(y1, 0.7) : y1;
        // Chain matrix of the three elements: A = 1 + Z·Y2, B = Z, C = Y1 + Y2 + Y1·Y2·Z, D = 1 +
        // Z·Y1.
        const Complex a = add({1, 0}, complexMultiply(z, y2));
        const Complex b = z;
        const Complex c = add(add(y1, y2), complexMultiply(complexMultiply(y1, y2), z));
        const Complex d = add({1, 0}, complexMultiply(z, y1));
        if (plan.parameter == 'Z') {
            // z11 = A/C, z12 = z21 = 1/C (reciprocal), z22 = D/C, over R.
            const Complex cr = scale(c, matrixScale(plan));
            sample.first = complexDivide(a, cr);
            sample.s21 = inverse(cr);
            sample.s12 = sample.s21;
            sample.s22 = complexDivide(d, cr);
            return sample;
        }
        if (plan.parameter == 'Y') {
            // y11 = D/B, y12 = y21 = -1/B, y22 = A/B, times R.
            const Complex br = scale(b, 1 / matrixScale(plan));
            sample.first = complexDivide(d, br);
            sample.s21 = scale(inverse(br), -1);
            sample.s12 = sample.s21;
            sample.s22 = complexDivide(a, br);
            return sample;
        }
        // The usual chain-matrix-to-S conversion with the same reference r0 at both ports: with
        // B/r0 and C·r0, S11 = (A + B/r0 - C·r0 - D) / Δ and S21 = 2/Δ, where Δ = A + B/r0 + C·r0
        // + D.
        const Complex bn = scale(b, 1 / r0);
        const Complex cn = scale(c, r0);
        const Complex denominator = add(add(a, bn), add(cn, d));
        sample.first = complexDivide(sub(add(a, bn), add(cn, d)), denominator);
        sample.s21 = complexDivide({2, 0}, denominator);
        sample.s12 = sample.s21;  // reciprocal: AD - BC = 1
        sample.s22 = complexDivide(add(sub(bn, a), sub(d, cn)), denominator);
        return sample;
    }
    Complex measured = z;
    // The main file then sees the probe in parallel with the common-mode path: 1 / (1/z + 1/path).
    if (plan.companion) {
        const Complex path = commonModePath(plan, mhz);
        measured = inverse(add(inverse(z), inverse(path)));
        // vok scales and turns the companion's impedance by the trims; store it
        // so that the result is the path itself.
        const ProbeGeometry g = planGeometry(plan);
        // Gain 5.52 · 1.0292^step and the phase both pass through float before use. Dividing the
        // magnitude by the gain and subtracting the phase means that scaling by the gain and
        // turning by the phase again gives back the path.
        const double gain = static_cast<float>(5.52 * std::pow(1.0292, g.cmGainStep));
        const double phase = static_cast<float>(g.cmPhaseStep * 0.024543692606170234);
        const double magnitude = std::hypot(path.re, path.im) / gain;
        const double angle = std::atan2(path.im, path.re) - phase;
        const Complex stored{magnitude * std::cos(angle), magnitude * std::sin(angle)};
        // Touchstone companions hold the file's parameter quantity, tables hold the impedance
        // itself, in the same way as the main file on the next line.
        sample.companion = touchstone ? fileQuantity(plan, stored) : stored;
    }
    sample.first = touchstone ? fileQuantity(plan, measured) : measured;
    return sample;
}

// For magnitude/angle the first number is |value|, and for dB/angle 20·log10 of it: a magnitude of
// 0.1 gives -20. The angle from atan2 is in degrees, from -180 to 180.
std::string pairText(const MeasurementPlan& plan, Complex value, const char* separator) {
    double a = value.re;
    double b = value.im;
    if (plan.format != DataFormat::RealImaginary) {
        const double magnitude = std::hypot(value.re, value.im);
        a = plan.format == DataFormat::DecibelAngle ? 20 * std::log10(magnitude) : magnitude;
        b = std::atan2(value.im, value.re) / radiansPerDegree;
    }
    return spelled(a, plan.digits, plan.spelling) + separator +
           spelled(b, plan.digits, plan.spelling);
}

const char* formatWord(DataFormat format) {
    switch (format) {
        case DataFormat::RealImaginary:
            return "RI";
        case DataFormat::MagnitudeAngle:
            return "MA";
        case DataFormat::DecibelAngle:
            return "DB";
    }
    // Reached only for a value outside the three named formats, which then reads as RI.
    return "RI";
}

// The reference impedance once per port, or once.
std::string optionReference(const MeasurementPlan& plan, double ohms) {
    // Only a two-port plan with perPortReference repeats the value, e.g. "50 50"; one-port files
    // always get one value.
    const std::string value = number(ohms, 12);
    return plan.perPortReference && plan.ports == 2 ? value + " " + value : value;
}

std::string headerLine(const MeasurementPlan& plan) {
    switch (plan.layout) {
        case FileLayout::Touchstone:
            // "[Reference]" overrides R; a value it overrides shows that it does.
            return "# " + plan.unit + " " + plan.parameter + " " + formatWord(plan.format) + " R " +
                   optionReference(plan, plan.keywordLines && plan.referenceKeyword
                                             ? plan.referenceImpedance * 2
                                             : plan.referenceImpedance);
        case FileLayout::HashFreqTable:
            return "#FREQ " + plan.unit + " RE(Z) IM(Z)";
        case FileLayout::QuotedTable:
            return plan.format == DataFormat::MagnitudeAngle
                       ? "\"Freq(" + plan.unit + ")\",\"|Z|\",\"Phase\""
                       : "\"Freq(" + plan.unit + ")\",\"Re(Z)\",\"Im(Z)\"";
        case FileLayout::FreqParenTable:
            // The FREQ( layout has a TEMP column, which dataLine fills with a fixed 21.5 after
            // each frequency.
            return "FREQ(" + plan.unit + ") TEMP RE(Z) IM(Z)";
    }
    return {};
}

// One data line; companion: the companion file's line for the same point.
std::string dataLine(const MeasurementPlan& plan, int index, bool companion) {
    // The dimensions text is parsed again for each line, so every point, and the companion's too,
    // uses the same probe that planGeometry describes.
    const ProbeGeometry geometry = planGeometry(plan);
    const bool contactLost = std::find(plan.lostContactPoints.begin(), plan.lostContactPoints.end(),
                                       index) != plan.lostContactPoints.end();
    // frequencyMhz reads back the frequency text, so the sample belongs to the rounded frequency
    // printed on the line, not to the exact sweep value.
    const Sample sample = sampleAt(plan, geometry, frequencyMhz(plan, index), contactLost);
    // Quoted tables always use commas; other layouts use tabs when plan.tabs is set, and spaces
    // otherwise.
    const char* separator = plan.layout == FileLayout::QuotedTable ? "," : plan.tabs ? "\t" : " ";
    // Between the frequency and each pair: a point of a version 2 file may
    // continue over the following lines.
    const std::string s =
        plan.keywordLines && plan.splitPoints && !companion ? plan.lineEnd + " " : separator;
    std::string line = frequencyText(plan, index);
    if (plan.layout == FileLayout::FreqParenTable) line += " 21.5";
    line += s;
    if (companion) {
        line += pairText(plan, sample.companion, separator);
    } else {
        line += pairText(plan, sample.first, separator);
        if (plan.ports == 2) {
            // Version 2 files here give the order 12_21; one triangle holds N12 = N21.
            const std::string zeros = std::string("0") + separator + "0";
            const std::string s21 = pairText(plan, sample.s21, separator);
            const std::string s12 =
                plan.reverseData ? pairText(plan, sample.s12, separator) : zeros;
            const std::string s22 =
                plan.reverseData ? pairText(plan, sample.s22, separator) : zeros;
            // Version 1 order is 21, 12, 22. With [Matrix Format] Upper only 12 and 22 are
            // written, with Lower only 21 and 22, and in Full 12, 21, 22.
            if (!plan.keywordLines) {
                line += s + s21 + s + s12 + s + s22;
            } else if (plan.matrixFormat == 'U') {
                line += s + s12 + s + s22;
            } else if (plan.matrixFormat == 'L') {
                line += s + s21 + s + s22;
            } else {
                line += s + s12 + s + s21 + s + s22;
            }
        }
    }
    // Every '.' on the line becomes ',', the frequency's too. Touchstone lines are separated by
    // spaces or tabs, never by commas, so no separator is mixed up with a number.
    if (plan.decimalComma && plan.layout == FileLayout::Touchstone) {
        for (char& c : line) {
            if (c == '.') c = ',';
        }
    }
    return line;
}

// Assembles one whole file: optional comments, [Version], the dimensions line at its planned
// place, the header, the version 2 keywords, the data lines, an optional noise block and [End].
// Every line ends with plan.lineEnd.
std::string fileText(const MeasurementPlan& plan, bool companion) {
    const std::string& end = plan.lineEnd;
    std::string text;
    if (plan.comments) {
        text += "! Probe in soil, computed from the probe model" + end;
        text += "!" + end;
    }
    // Companion files never carry a dimensions line; an empty string here lets the three placement
    // steps below add nothing.
    const std::string dimensions =
        plan.dimensions.empty() || companion ? "" : "!Dimensions " + plan.dimensions + end;
    const bool touchstone = plan.layout == FileLayout::Touchstone;
    // A companion of a version 2 file is one too, with the same keyword lines.
    const bool keywords = plan.keywordLines && touchstone;
    if (keywords) text += "[Version] 2.0" + end;
    if (plan.dimensionsAt == DimensionsAt::Top) text += dimensions;
    text += headerLine(plan) + end;
    if (keywords) {
        text += "[Number of Ports] " + std::to_string(plan.ports) + end;
        if (plan.ports == 2) text += "[Two-Port Data Order] 12_21" + end;
        // The count given here equals the number of data lines the loop below writes.
        text += "[Number of Frequencies] " + std::to_string(plan.points) + end;
        if (plan.referenceKeyword) {
            // One value per port, on the line after the keyword.
            const std::string value = number(plan.referenceImpedance, 12);
            text += "[Reference]" + end + value + (plan.ports == 2 ? " " + value : "") + end;
        }
        // Full matrices are the default, so only Upper or Lower gets a [Matrix Format] line.
        if (plan.ports == 2 && plan.matrixFormat != 'F')
            text += std::string("[Matrix Format] ") +
                    (plan.matrixFormat == 'U' ? "Upper" : "Lower") + end;
    }
    if (plan.dimensionsAt == DimensionsAt::AfterHeader) {
        if (plan.comments) text += "! the probe:" + end;
        text += dimensions;
    }
    if (keywords) text += "[Network Data]" + end;
    for (int i = 0; i < plan.points; ++i) {
        text += dataLine(plan, i, companion);
        // The first point's comment goes after its data, on the same line, before the line end.
        if (plan.comments && i == 0) text += " ! first point";
        text += end;
        if (i == 0 && plan.dimensionsAt == DimensionsAt::AfterFirstPoint) text += dimensions;
    }
    // The noise block is written only into the main Touchstone file. It holds two fixed rows, at
    // half the first frequency and at the first frequency, both spelled in file units.
    if (plan.noiseBlock && touchstone && !companion) {
        // Noise parameters: frequency, minimum noise figure, reflection, resistance.
        if (keywords) text += "[Noise Data]" + end;
        text +=
            number(frequencyMhz(plan, 0) / 2 / unitFactor(plan.unit), 12) + " 2.5 0.5 30 0.3" + end;
        text += number(frequencyMhz(plan, 0) / unitFactor(plan.unit), 12) + " 2.7 0.6 40 0.3" + end;
    }
    if (keywords) text += "[End]" + end;
    return text;
}

// Binary mode keeps the planned line ends byte for byte. A failing fclose also counts as a failed
// write, and the message takes errno from the last call that failed.
bool writeText(const std::string& path, const std::string& text, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    if (!ok && error != nullptr) *error = "cannot write '" + path + "': " + std::strerror(errno);
    return ok;
}

}  // namespace

// A power law fixed at 10 MHz: with P 20 and exponent -0.5, 40 MHz gives 20 · 4^-0.5 = 10.
// Exponent 0 makes the value the same at every frequency.
double soilPermittivity(const SoilProfile& soil, double frequencyMhz) {
    return soil.permittivity * std::pow(frequencyMhz / 10, soil.permittivityExponent);
}

// Same power law as the permittivity, in mS/m: S 10 and exponent 1 give 20 at 20 MHz.
double soilConductivity(const SoilProfile& soil, double frequencyMhz) {
    return soil.conductivity * std::pow(frequencyMhz / 10, soil.conductivityExponent);
}

// Parses the dimensions text with the same cleanLine and applyDimensionsLine steps that read a
// measurement file. With no text, the geometry stored in the plan is used instead, as it is for
// --no-dimensions.
ProbeGeometry planGeometry(const MeasurementPlan& plan) {
    if (plan.dimensions.empty()) return plan.geometry;
    std::string line = "!Dimensions " + plan.dimensions;
    cleanLine(line, FileVariant::Touchstone);
    ProbeGeometry geometry;
    applyDimensionsLine(line, geometry);
    return geometry;
}

// Reads back what frequencyText writes and converts it to MHz: unit kHz and the text "2500" give
// 2.5.
double frequencyMhz(const MeasurementPlan& plan, int index) {
    const std::string text = frequencyText(plan, index);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value * unitFactor(plan.unit);
}

// The probe model's one-port reflection for a given soil, without any plan, trims or common-mode
// path.
Complex probeReflection(const ProbeGeometry& geometry, const SoilProfile& soil, double frequencyMhz,
                        double referenceOhms) {
    const Complex z =
        probeInputImpedance(geometry, frequencyMhz, soilPermittivity(soil, frequencyMhz),
                            soilConductivity(soil, frequencyMhz));
    return reflection(z, referenceOhms);
}

std::string measurementText(const MeasurementPlan& plan) {
    return fileText(plan, false);
}
std::string companionText(const MeasurementPlan& plan) {
    return fileText(plan, true);
}

// Replaces everything after the last dot with "cm": "a.s1p" becomes "a.cm", and a path without a
// dot becomes just "cm".
std::string companionPathFor(const std::string& measurementPath) {
    const std::size_t dot = measurementPath.rfind('.');
    return measurementPath.substr(0, dot == std::string::npos ? 0 : dot + 1) + "cm";
}

// The companion file is written only after the main file succeeded; error keeps the first failure.
bool writeMeasurementFile(const std::string& path, const MeasurementPlan& plan,
                          std::string* error) {
    if (!writeText(path, measurementText(plan), error)) return false;
    return !plan.companion || writeText(companionPathFor(path), companionText(plan), error);
}

// Writes 15 significant digits and always uses "\n", whatever line end the measurement file has.
std::string expectedSoilText(const MeasurementPlan& plan) {
    std::string text;
    for (int i = 0; i < plan.points; ++i) {
        const double mhz = frequencyMhz(plan, i);
        text += number(mhz, 15) + "," + number(soilPermittivity(plan.soil, mhz), 15) + "," +
                number(soilConductivity(plan.soil, mhz), 15) + "\n";
    }
    return text;
}

namespace {

// A soil profile whose value runs from `first` at startMhz to `last` at
// stopMhz as a power of the frequency; the profile is given at 10 MHz.
void profileThrough(double first, double last, double startMhz, double stopMhz, double& atTen,
                    double& exponent) {
    // From 20 at 1 MHz to 10 at 100 MHz: exponent = ln(0.5) / ln(100), about -0.1505, and the
    // value at 10 MHz is 20 · 10^-0.1505, about 14.14, which gives 10 again at 100 MHz.
    exponent = std::log(last / first) / std::log(stopMhz / startMhz);
    atTen = first * std::pow(10 / startMhz, exponent);
}

}  // namespace

RandomMeasurement randomMeasurement(std::uint64_t seed) {
    // std::mt19937_64 gives the same numbers on every platform; the
    // distributions are written out for the same reason.
    std::mt19937_64 random(seed);
    const auto uniform = [&](double low, double high) {
        // The top 53 bits times 2^-53 give a double in [0, 1), so high itself is never returned.
        return low + (high - low) * static_cast<double>(random() >> 11) * 0x1.0p-53;
    };
    const auto logUniform = [&](double low, double high) {
        return low * std::pow(high / low, uniform(0, 1));
    };
    // pick(n) gives 0 ... n-1 from the generator's remainder.
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    const auto chance = [&](double p) { return uniform(0, 1) < p; };

    RandomMeasurement out;
    MeasurementPlan& plan = out.plan;
    const int layout = pick(7);  // Touchstone weighs four times
    plan.layout = layout < 4    ? FileLayout::Touchstone
                  : layout == 4 ? FileLayout::HashFreqTable
                  : layout == 5 ? FileLayout::QuotedTable
                                : FileLayout::FreqParenTable;
    const bool touchstone = plan.layout == FileLayout::Touchstone;
    static const char* const units[] = {"Hz", "kHz", "MHz", "GHz"};
    plan.unit = units[pick(4)];
    if (touchstone) {
        plan.format = static_cast<DataFormat>(pick(3));
        // S appears twice in the string, so it is drawn twice as often as Z or Y.
        plan.parameter = "SSZY"[pick(4)];
        static const double references[] = {50, 75, 25, 100};
        plan.referenceImpedance = chance(0.6) ? references[pick(4)] : logUniform(10, 300);
        plan.ports = chance(0.3) ? 2 : 1;
        plan.reverseData = chance(0.7);
        plan.decimalComma = chance(0.2);
        plan.keywordLines = chance(0.3);
        plan.noiseBlock = chance(0.2);
    } else if (plan.layout == FileLayout::QuotedTable && chance(0.5)) {
        plan.format = DataFormat::MagnitudeAngle;
    }
    // Evaluated after the ports are drawn, so only one-port plans can have a companion file.
    plan.companion = plan.ports == 1 && chance(0.3);
    plan.commonModeResistance = logUniform(50, 500);
    plan.commonModeCapacitancePf = logUniform(10, 100);

    plan.startMhz = logUniform(0.1, 300);
    // The start is at most 300 MHz, so the stop of at most 500 MHz is still at least 1.5 times the
    // start.
    plan.stopMhz = std::min(500.0, plan.startMhz * logUniform(1.5, 5000));
    // Between 2 and 120 points.
    plan.points = 2 + pick(119);
    plan.logarithmic = chance(0.8);
    // Soil changes slowly with frequency: a power of it between -0.4 and 0.4,
    // kept inside the range at the sweep's end.
    const auto drift = [&](double first, double low, double high) {
        // Over the sweep's ratio the value changes by a power from -0.4 to 0.4, then it is clamped
        // into the allowed range; the range applies at both ends.
        const double last = first * std::pow(plan.stopMhz / plan.startMhz, uniform(-0.4, 0.4));
        return std::clamp(last, low, high);
    };
    const double permittivityAtStart = logUniform(3, 40);
    const double permittivityAtStop = drift(permittivityAtStart, 3, 40);
    const double conductivityAtStart = logUniform(0.1, 50);
    const double conductivityAtStop = drift(conductivityAtStart, 0.1, 50);

    // The probe, in millimetres or inches.
    const bool metric = chance(0.7);
    const double unit = metric ? 1 : 25.4;
    const double buried = uniform(20, 1000);
    const double spacing = uniform(30, 150);
    // Rods are at most a third of their spacing thick.
    const double diameter = uniform(3, spacing / 3);
    const auto length = [&](double mm) { return number(mm / unit, 6); };
    std::string conductor;
    const int kind = pick(3);
    if (kind == 0) {
        // The kind sets both the conductor fields and the closing letter that describe() appends:
        // a gauge alone, "d" for one length, or "s" for two.
        conductor = std::to_string(pick(21)) + " ";  // wire gauge 0 ... 20
    } else if (kind == 1) {
        conductor = length(uniform(0.5, 4)) + " ";
    } else {
        conductor = length(uniform(2, 20)) + " " + length(uniform(0.1, 1)) + " ";
    }
    // Half of the probes have no capacitance at all; the others get from 0 to 5.
    const double capacitance = chance(0.5) ? 0 : uniform(0, 5);
    // A phase trim <= 0 keeps the companion's stored resistance positive.
    const int gainTrim = plan.companion ? pick(21) - 10 : 0;
    // Gain trims from -10 to 10 and phase trims from -10 to 0, drawn only for plans with a
    // companion file.
    const int phaseTrim = plan.companion ? -pick(11) : 0;
    const double exposed = uniform(0, 20);
    std::string dimensions;
    const auto describe = [&] {
        dimensions = length(buried) + " " + length(exposed) + " " + length(spacing) + " " +
                     length(diameter) + " " + conductor + number(capacitance, 4) + " " +
                     std::to_string(gainTrim) + " " + std::to_string(phaseTrim);
        if (metric) dimensions += " mm";
        if (kind == 1) dimensions += " d";
        if (kind == 2) dimensions += " s";
    };
    // Every point within a quarter wavelength in the soil, where one soil
    // gives one impedance (beyond it the program flags its results as
    // ambiguous): the sweep ends lower, or the rods are shorter, until it is.
    for (;;) {
        describe();
        // Redone after every narrowing of the sweep, so the soil still runs between the same
        // values at the new start and stop.
        profileThrough(permittivityAtStart, permittivityAtStop, plan.startMhz, plan.stopMhz,
                       plan.soil.permittivity, plan.soil.permittivityExponent);
        profileThrough(conductivityAtStart, conductivityAtStop, plan.startMhz, plan.stopMhz,
                       plan.soil.conductivity, plan.soil.conductivityExponent);
        std::string line = "!Dimensions " + dimensions;
        cleanLine(line, FileVariant::Touchstone);
        ProbeGeometry geometry;
        applyDimensionsLine(line, geometry);
        const LineConstants constants = computeLineConstants(geometry);
        bool within = true;
        for (int i = 0; i < plan.points && within; ++i) {
            const double mhz = frequencyMhz(plan, i);
            // Each point is checked against the model's quarter-wave flag; the first point that is
            // beyond a quarter wave stops the check.
            const FrequencyContext context = prepareFrequency(geometry, constants, mhz, {50, 0});
            within =
                derivedQuantities(context, geometry, constants, soilPermittivity(plan.soil, mhz),
                                  soilConductivity(plan.soil, mhz))
                    .beyondQuarterWave == 0;
        }
        if (within) break;
        // At 0.1 MHz every probe of these sizes is short enough.
        if (plan.stopMhz > plan.startMhz * 1.5) {
            plan.stopMhz = std::max(plan.startMhz * 1.5, plan.stopMhz * 0.8);
        } else {
            plan.startMhz = std::max(0.1, plan.startMhz * 0.8);
            plan.stopMhz = plan.startMhz * 1.5;
        }
    }
    plan.dimensionsAt = static_cast<DimensionsAt>(pick(3));
    // In 15 % of plans the file has no dimensions line. The same probe is then parsed into
    // plan.geometry, so the samples do not change, and the summary shows the text in parentheses.
    if (chance(0.15)) {
        // No dimensions line: the probe comes from the settings.
        plan.dimensions.clear();
        std::string line = "!Dimensions " + dimensions;
        cleanLine(line, FileVariant::Touchstone);
        applyDimensionsLine(line, plan.geometry);
    } else {
        plan.dimensions = dimensions;
    }

    static const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    plan.lineEnd = lineEnds[pick(3)];
    plan.digits = 10 + pick(8);
    // Five bits, so any combination of the spelling flags from 0 to 31.
    plan.spelling = static_cast<unsigned>(random() % 32);
    plan.comments = chance(0.7);
    plan.tabs = plan.layout != FileLayout::QuotedTable && chance(0.3);
    // Drawn last, so that the other choices of a seed stay what they were.
    if (touchstone) {
        plan.perPortReference = chance(0.2);
        if (plan.keywordLines) {
            plan.referenceKeyword = chance(0.4);
            plan.splitPoints = chance(0.3);
            // A matrix format is drawn only for two-port data with reverse data; Full has twice
            // the weight of Upper and of Lower.
            if (plan.ports == 2 && plan.reverseData) plan.matrixFormat = "FFUL"[pick(4)];
        }
    }

    switch (plan.layout) {
        case FileLayout::Touchstone:
            out.fileName = plan.ports == 2 ? "probe.s2p" : "probe.s1p";
            break;
        case FileLayout::HashFreqTable:
            out.fileName = "probe.txt";
            break;
        case FileLayout::QuotedTable:
            out.fileName = "probe.csv";
            break;
        case FileLayout::FreqParenTable:
            out.fileName = "probe.dat";
            break;
    }
    // Both tables are indexed by the enum's value, in the order used by the layout and placement
    // choices above.
    static const char* const layoutNames[] = {"touchstone", "#FREQ table", "quoted table",
                                              "FREQ( table"};
    static const char* const places[] = {"top", "after header", "after first point"};
    // One line that names every drawn choice, down to the spelling number, so that a seed's file
    // can be described without opening it.
    out.summary =
        std::string(layoutNames[static_cast<int>(plan.layout)]) + ", " + plan.unit + ", format " +
        std::to_string(static_cast<int>(plan.format)) + ", " + plan.parameter + ", R " +
        number(plan.referenceImpedance, 6) + ", " + std::to_string(plan.ports) + " port(s)" +
        (plan.ports == 2 && !plan.reverseData ? " without reverse data" : "") +
        (plan.companion ? ", companion" : "") + ", " + std::to_string(plan.points) + " points " +
        number(plan.startMhz, 4) + " ... " + number(plan.stopMhz, 4) + " MHz, dimensions " +
        (plan.dimensions.empty()
             ? "none (" + dimensions + ")"
             : "\"" + dimensions + "\" " + places[static_cast<int>(plan.dimensionsAt)]) +
        ", digits " + std::to_string(plan.digits) + ", spelling " + std::to_string(plan.spelling) +
        (plan.keywordLines ? std::string(", version 2, matrix ") + plan.matrixFormat : "") +
        (plan.referenceKeyword ? ", [Reference]" : "") +
        (plan.splitPoints ? ", points split over lines" : "") +
        (plan.perPortReference ? ", R per port" : "");
    return out;
}

}  // namespace vok
