/*
 * Builds synthetic measurement files for tests. For a MeasurementPlan it computes the probe's
 * impedance in a modelled soil at each point, turns it into S-parameters or an impedance pair in
 * one of four layouts, and can also build a companion file holding the common-mode path.
 * frequencyText fixes each frequency as text and frequencyMhz parses that text back, so sampleAt
 * and expectedSoilText work at exactly the frequencies a reader of the file sees. planGeometry
 * parses the plan's dimensions line as a reader would. writeMeasurementFile writes the main file
 * first and the companion only after that succeeded.
 */
#include "tests/support/measurement_writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input/dimensions_line.h"
#include "input/line_text.h"
#include "model/probe_model.h"

namespace {

constexpr double radiansPerDegree = 3.14159265358979323846 / 180;

// Converts file units to MHz: 2 GHz × 1000 is 2000 MHz. Any unit not listed counts as Hz.
double unitFactor(const std::string& unit) {
    if (unit == "GHz") return 1000;
    if (unit == "MHz") return 1;
    if (unit == "kHz") return 0.001;
    return 0.000001;
}

// The shortest general form with at most `digits` significant digits: 0.1 gives "0.1", 1e-7 gives
// "1e-07".
std::string number(double value, int digits) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    return std::string(text, end);
}

// The frequency of point i in file units, as written.
std::string frequencyText(const MeasurementPlan& plan, int index) {
    // A single point sits at start. Traced for 1 to 100 MHz over 3 points: logarithmic gives 1,
    // 10, 100; linear gives 1, 50.5, 100.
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
    // Capacitance is in pF, hence 1e12. Traced: at 10 MHz and 100 pF, omega is about 6.283e7 and
    // the reactance about -159.2 ohms.
    const double omega = 2 * 3.14159265358979323846 * 1e6 * mhz;
    return {plan.commonModeResistance, -1e12 / (omega * plan.commonModeCapacitancePf)};
}

struct Sample {
    Complex first;  // S11, or the impedance in tables
    Complex s21, s12, s22;
    Complex companion;  // S11 (Touchstone) or impedance of the companion file
};

// Reflection against a real reference: z equal to r0 gives 0, z of 0 gives -1.
Complex reflection(Complex z, double r0) {
    return complexDivide(sub(z, {r0, 0}), add(z, {r0, 0}));
}

Sample sampleAt(const MeasurementPlan& plan, const ProbeGeometry& geometry, double mhz) {
    const Complex z = probeInputImpedance(geometry, mhz, soilPermittivity(plan.soil, mhz),
                                          soilConductivity(plan.soil, mhz));
    const double r0 = plan.referenceImpedance;
    const bool touchstone = plan.layout == FileLayout::Touchstone;
    Sample sample;
    if (plan.ports == 2) {
        // Chain matrix of shunt Y1, series Z, shunt Y2, converted to S-parameters.
        const Complex y1 = inverse(commonModePath(plan, mhz));
        const Complex y2 = plan.reverseData ? scale(y1, 0.7) : y1;
        const Complex a = add({1, 0}, complexMultiply(z, y2));
        const Complex b = z;
        const Complex c = add(add(y1, y2), complexMultiply(complexMultiply(y1, y2), z));
        const Complex d = add({1, 0}, complexMultiply(z, y1));
        const Complex bn = scale(b, 1 / r0);
        const Complex cn = scale(c, r0);
        // The ABCD-to-S conversion for reference r0, with B and C normalised to it.
        const Complex denominator = add(add(a, bn), add(cn, d));
        sample.first = complexDivide(sub(add(a, bn), add(cn, d)), denominator);
        sample.s21 = complexDivide({2, 0}, denominator);
        sample.s12 = sample.s21;  // reciprocal: AD - BC = 1
        sample.s22 = complexDivide(add(sub(bn, a), sub(d, cn)), denominator);
        return sample;
    }
    Complex measured = z;
    if (plan.companion) {
        const Complex path = commonModePath(plan, mhz);
        // The one-port with a companion sees z in parallel with the path.
        measured = inverse(add(inverse(z), inverse(path)));
        // vok scales and turns the companion's impedance by the trims; store it
        // so that the result is the path itself.
        const ProbeGeometry g = planGeometry(plan);
        const double gain = static_cast<float>(5.52 * std::pow(1.0292, g.cmGainStep));
        const double phase = static_cast<float>(g.cmPhaseStep * 0.024543692606170234);
        const double magnitude = std::hypot(path.re, path.im) / gain;
        const double angle = std::atan2(path.im, path.re) - phase;
        const Complex stored{magnitude * std::cos(angle), magnitude * std::sin(angle)};
        sample.companion = touchstone ? reflection(stored, r0) : stored;
    }
    sample.first = touchstone ? reflection(measured, r0) : measured;
    return sample;
}

// Traced with 5 digits: 0.5 at 90 degrees gives "0.5 90" in MA and "-6.0206 90" in DB.
std::string pairText(const MeasurementPlan& plan, Complex value, const char* separator) {
    double a = value.re;
    double b = value.im;
    if (plan.format != DataFormat::RealImaginary) {
        const double magnitude = std::hypot(value.re, value.im);
        a = plan.format == DataFormat::DecibelAngle ? 20 * std::log10(magnitude) : magnitude;
        b = std::atan2(value.im, value.re) / radiansPerDegree;
    }
    return number(a, plan.digits) + separator + number(b, plan.digits);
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
    return "RI";
}

// The three table layouts always name impedance columns; Touchstone carries the unit, the format
// word and the reference.
std::string headerLine(const MeasurementPlan& plan) {
    switch (plan.layout) {
        case FileLayout::Touchstone:
            return "# " + plan.unit + " S " + formatWord(plan.format) + " R " +
                   number(plan.referenceImpedance, 12);
        case FileLayout::HashFreqTable:
            return "#FREQ " + plan.unit + " RE(Z) IM(Z)";
        case FileLayout::QuotedTable:
            return plan.format == DataFormat::MagnitudeAngle
                       ? "\"Freq(" + plan.unit + ")\",\"|Z|\",\"Phase\""
                       : "\"Freq(" + plan.unit + ")\",\"Re(Z)\",\"Im(Z)\"";
        case FileLayout::FreqParenTable:
            return "FREQ(" + plan.unit + ") TEMP RE(Z) IM(Z)";
    }
    return {};
}

// One data line; companion: the companion file's line for the same point.
std::string dataLine(const MeasurementPlan& plan, int index, bool companion) {
    const ProbeGeometry geometry = planGeometry(plan);
    const Sample sample = sampleAt(plan, geometry, frequencyMhz(plan, index));
    const char* separator = plan.layout == FileLayout::QuotedTable ? "," : " ";
    std::string line = frequencyText(plan, index);
    if (plan.layout == FileLayout::FreqParenTable) line += " 21.5";
    line += separator;
    if (companion) {
        line += pairText(plan, sample.companion, separator);
    } else {
        line += pairText(plan, sample.first, separator);
        if (plan.ports == 2) {
            line += " " + pairText(plan, sample.s21, " ");
            line += plan.reverseData ? " " + pairText(plan, sample.s12, " ") + " " +
                                           pairText(plan, sample.s22, " ")
                                     : " 0 0 0 0";
        }
    }
    // Only Touchstone lines, whose separator is a space, so the commas cannot be mistaken for
    // separators.
    if (plan.decimalComma && plan.layout == FileLayout::Touchstone) {
        for (char& c : line) {
            if (c == '.') c = ',';
        }
    }
    return line;
}

// The companion gets no dimensions line; in the main file it goes at the top before the header or
// right after the first data line.
std::string fileText(const MeasurementPlan& plan, bool companion) {
    const std::string& end = plan.lineEnd;
    std::string text;
    if (plan.comments) {
        text += "! Probe in soil, computed from the probe model" + end;
        text += "!" + end;
    }
    const std::string dimensions =
        plan.dimensions.empty() || companion ? "" : "!Dimensions " + plan.dimensions + end;
    if (plan.dimensionsAt == DimensionsAt::Top) text += dimensions;
    text += headerLine(plan) + end;
    for (int i = 0; i < plan.points; ++i) {
        text += dataLine(plan, i, companion);
        if (plan.comments && i == 0) text += " ! first point";
        text += end;
        if (i == 0 && plan.dimensionsAt == DimensionsAt::AfterFirstPoint) text += dimensions;
    }
    return text;
}

// The error text takes errno from whichever of open, write or close failed.
bool writeText(const std::string& path, const std::string& text, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0) ok = false;
    if (!ok && error != nullptr) *error = "cannot write '" + path + "': " + std::strerror(errno);
    return ok;
}

}  // namespace

// A power law around 10 MHz: at 40 MHz, exponent -0.5 gives half the 10 MHz value.
double soilPermittivity(const SoilProfile& soil, double frequencyMhz) {
    return soil.permittivity * std::pow(frequencyMhz / 10, soil.permittivityExponent);
}

double soilConductivity(const SoilProfile& soil, double frequencyMhz) {
    return soil.conductivity * std::pow(frequencyMhz / 10, soil.conductivityExponent);
}

// A dimensions line replaces plan.geometry entirely: fields it does not set keep ProbeGeometry's
// defaults, not plan.geometry's.
ProbeGeometry planGeometry(const MeasurementPlan& plan) {
    if (plan.dimensions.empty()) return plan.geometry;
    std::string line = "!Dimensions " + plan.dimensions;
    cleanLine(line, FileVariant::Touchstone);
    ProbeGeometry geometry;
    applyDimensionsLine(line, geometry);
    return geometry;
}

double frequencyMhz(const MeasurementPlan& plan, int index) {
    const std::string text = frequencyText(plan, index);
    double value = 0;
    // Parses the written text, so the computed frequency is the one in the file, rounded to 12
    // significant digits.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value * unitFactor(plan.unit);
}

std::string measurementText(const MeasurementPlan& plan) {
    return fileText(plan, false);
}
std::string companionText(const MeasurementPlan& plan) {
    return fileText(plan, true);
}

std::string companionPathFor(const std::string& measurementPath) {
    const std::size_t dot = measurementPath.rfind('.');
    // "probe.s1p" gives "probe.cm"; a path without a dot gives "cm".
    return measurementPath.substr(0, dot == std::string::npos ? 0 : dot + 1) + "cm";
}

bool writeMeasurementFile(const std::string& path, const MeasurementPlan& plan,
                          std::string* error) {
    if (!writeText(path, measurementText(plan), error)) return false;
    // The companion is written only when the plan has one and the main file succeeded; error holds
    // the first failure.
    return !plan.companion || writeText(companionPathFor(path), companionText(plan), error);
}

std::string expectedSoilText(const MeasurementPlan& plan) {
    std::string text;
    // One comma-separated line per point: MHz, permittivity and conductivity, each to 15
    // significant digits.
    for (int i = 0; i < plan.points; ++i) {
        const double mhz = frequencyMhz(plan, i);
        text += number(mhz, 15) + "," + number(soilPermittivity(plan.soil, mhz), 15) + "," +
                number(soilConductivity(plan.soil, mhz), 15) + "\n";
    }
    return text;
}
