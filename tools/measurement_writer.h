// Measurement files made from the probe model for a known soil: what an
// analyser would have written for a given probe in soil whose permittivity and
// conductivity vary smoothly with frequency. Used by the tests and by
// tools/make_measurement.
//
// Usage:
//   MeasurementPlan plan;                         // one-port Touchstone, MHz, RI, 50 ohms
//   plan.soil = {20, 10, -0.1, 0.2};              // eps_r 20 and 10 mS/m at 10 MHz
//   plan.dimensions = "300 20 80 10 2 0 0 0 mm d";  // written as "!Dimensions ..."
//   writeMeasurementFile(dir + "/probe.s1p", plan);
//   // vok's results at frequency f should be soilPermittivity(plan.soil, f),
//   soilConductivity(...).
//
// Every point's frequency is written so that vok reads exactly frequencyMhz(plan, i);
// the samples are computed at that frequency.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/sweep.h"
#include "model/complex.h"
#include "model/probe_geometry.h"

namespace vok {

enum class FileLayout {
    Touchstone,      // "# MHz S RI R 50", then frequency and S11 [S21 S12 S22]
                     // (or the Z or Y matrix normalised to R, with parameter)
    HashFreqTable,   // "#FREQ MHz ...", then frequency and impedance (real/imaginary)
    QuotedTable,     // "\"Freq(MHz)\",\"|Z|\",\"Phase\"", comma separated, impedance
    FreqParenTable,  // "FREQ(MHz) ...", then frequency, an ignored number, impedance
};

// eps_r(f) = permittivity * (f / 10 MHz)^permittivityExponent, likewise sigma in mS/m.
struct SoilProfile {
    double permittivity = 20;
    double conductivity = 10;  // mS/m
    double permittivityExponent = 0;
    double conductivityExponent = 0;
};
double soilPermittivity(const SoilProfile& soil, double frequencyMhz);
double soilConductivity(const SoilProfile& soil, double frequencyMhz);

// Where the dimensions line stands: before the header, between the header and
// the first point, or after the first point (vok then reads the file again).
enum class DimensionsAt { Top, AfterHeader, AfterFirstPoint };

// How the sample numbers are spelled (flags; frequencies stay plain).
enum NumberSpelling : unsigned {
    PlainNumbers = 0,
    ScientificNumbers = 1,  // 1.25e-03
    CapitalExponent = 2,    // with ScientificNumbers: 1.25E-03
    DExponent = 4,          // with ScientificNumbers: 1.25D-03
    PlusSign = 8,           // +0.5
    NoLeadingZero = 16,     // .5 and -.5
};

struct MeasurementPlan {
    FileLayout layout = FileLayout::Touchstone;
    // Touchstone: any form. HashFreqTable, FreqParenTable: RealImaginary only.
    // QuotedTable: RealImaginary or MagnitudeAngle (the header then holds "|Z|").
    DataFormat format = DataFormat::RealImaginary;
    std::string unit = "MHz";        // Hz, kHz, MHz or GHz, as written in the header
    double referenceImpedance = 50;  // Touchstone
    char parameter = 'S';            // Touchstone: 'S', 'Z' or 'Y' (normalised to R in
                                     // version 1, in ohms and siemens in version 2)
    int points = 101;
    double startMhz = 1;
    double stopMhz = 100;
    bool logarithmic = true;  // else evenly spaced
    SoilProfile soil;

    // Body of the "!Dimensions" line, e.g. "300 20 80 10 2 0 0 0 mm d"; empty:
    // no dimensions line, and the samples are computed with `geometry`.
    std::string dimensions = "300 20 80 10 2 0 0 0 mm d";
    DimensionsAt dimensionsAt = DimensionsAt::Top;
    ProbeGeometry geometry;

    // 2: Touchstone two-port with the probe as the series element between the
    // ports and common-mode paths from each port to ground.
    int ports = 1;
    bool reverseData = true;  // two-port: write S12 and S22; false: zeros (a symmetric network)
    // One-port: the measurement includes a common-mode path (commonModeResistance
    // in series with commonModeCapacitancePf) in parallel with the probe, and a
    // companion file "<name>.cm" holds that path as vok expects it, scaled by the
    // trims of the dimensions line. Keep trims and path such that the companion
    // keeps a positive resistance (a phase trim <= 0 does).
    bool companion = false;
    double commonModeResistance = 150;    // ohms
    double commonModeCapacitancePf = 40;  // pF

    // Points (0 for the first) measured while a rod had lost contact with the
    // soil: the probe is all but open there, and no soil fits them.
    std::vector<int> lostContactPoints;

    std::string lineEnd = "\n";
    bool decimalComma = false;         // Touchstone only: 1,5 for 1.5
    int digits = 12;                   // significant digits of the samples
    unsigned spelling = PlainNumbers;  // NumberSpelling flags
    bool comments = true;              // leading comment lines and a trailing comment
    bool keywordLines = false;         // Touchstone version 2: "[Version] 2.0" before the
                                       // option line, keyword lines after it, "[End]" at the
                                       // end; Z in ohms and Y in siemens, two-port pairs in
                                       // the order 12_21
    // Touchstone version 2: the reference impedance as "[Reference]" with its
    // values on the line after it, the option line's R another value.
    bool referenceKeyword = false;
    // Touchstone version 2, two-port: 'F' all four pairs, 'U' or 'L' the upper
    // (N11 N12 N22) or lower (N11 N21 N22) triangle of the symmetric matrix.
    char matrixFormat = 'F';
    bool splitPoints = false;       // Touchstone version 2: each pair after the first
                                    // on a line of its own
    bool perPortReference = false;  // Touchstone: R with one value per port ("R 50 50")
    bool noiseBlock = false;        // Touchstone: lines of falling frequency after the data
    bool tabs = false;              // tabs between the numbers (not in quoted tables)
};

// The probe vok will use: the dimensions line as vok reads it (starting from a
// zero description), or plan.geometry without one.
ProbeGeometry planGeometry(const MeasurementPlan& plan);
// The frequency of point i as vok reads it back from the file, MHz.
double frequencyMhz(const MeasurementPlan& plan, int index);

// S11 of the probe in the soil at a frequency, referred to `referenceOhms`:
// what a calibrated analyser reads at the probe's connector.
Complex probeReflection(const ProbeGeometry& geometry, const SoilProfile& soil, double frequencyMhz,
                        double referenceOhms = 50);

std::string measurementText(const MeasurementPlan& plan);
std::string companionText(const MeasurementPlan& plan);
// The companion file's path for a measurement path: up to the last "." and "cm".
std::string companionPathFor(const std::string& measurementPath);

// Writes the measurement file and, with plan.companion, its companion file.
// False (with a reason in *error when given) when a file cannot be written.
bool writeMeasurementFile(const std::string& path, const MeasurementPlan& plan,
                          std::string* error = nullptr);

// The true soil at every point, as results lines "MHz,permittivity,conductivity"
// with full precision (not the results file's rounding).
std::string expectedSoilText(const MeasurementPlan& plan);

// A random measurement file for the seed: every feature the reader knows
// (variant, unit, data form, parameter letter, reference impedance, port
// count, companion file, dimensions line and its place, number spellings,
// separators, line ends, comments, version 2 keyword lines and their forms,
// noise blocks) over a soil of
// real ground (permittivity 3 ... 40 and conductivity 0.1 ... 50 mS/m at every
// point, 0.1 ... 500 MHz). The same seed gives the same file everywhere.
struct RandomMeasurement {
    MeasurementPlan plan;
    std::string fileName;  // with the extension the variant and port count need
    std::string summary;   // the plan in a few words, for failure messages
};
RandomMeasurement randomMeasurement(std::uint64_t seed);

}  // namespace vok
