// Files written from the probe model for a known soil must load back to that
// soil at every point, whatever the file's variant, data form and probe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "input/measurement_reader.h"
#include "model/probe_model.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

struct RoundTripCase {
    const char* name;
    MeasurementPlan plan;
    const char* fileName = "probe.s1p";
};

MeasurementPlan base() {
    MeasurementPlan plan;
    plan.points = 60;
    plan.startMhz = 1;
    plan.stopMhz = 200;
    plan.soil = {18, 12, -0.12, 0.25};
    return plan;
}

template <typename Change>
MeasurementPlan with(Change change) {
    MeasurementPlan plan = base();
    change(plan);
    return plan;
}

std::vector<RoundTripCase> cases() {
    return {
        {"touchstone RI MHz, wire diameter", base()},
        {"touchstone MA GHz, 75 ohms", with([](MeasurementPlan& s) {
             s.format = DataFormat::MagnitudeAngle;
             s.unit = "GHz";
             s.referenceImpedance = 75;
         })},
        {"touchstone DB kHz, gauge wire in inches", with([](MeasurementPlan& s) {
             s.format = DataFormat::DecibelAngle;
             s.unit = "kHz";
             s.dimensions = "12 0.75 3 0.375 10 0 0 0";
         })},
        {"touchstone Hz, strap with capacitance and exposed rods, CRLF, decimal comma",
         with([](MeasurementPlan& s) {
             s.unit = "Hz";
             s.dimensions = "250 40 60 8 12 0.5 3.3 0 0 mm s";
             s.lineEnd = "\r\n";
             s.decimalComma = true;
         })},
        {"touchstone, lone CR line ends, linear sweep", with([](MeasurementPlan& s) {
             s.lineEnd = "\r";
             s.logarithmic = false;
         })},
        {"#FREQ table", with([](MeasurementPlan& s) { s.layout = FileLayout::HashFreqTable; }),
         "probe.txt"},
        {"quoted magnitude/phase table in Hz", with([](MeasurementPlan& s) {
             s.layout = FileLayout::QuotedTable;
             s.format = DataFormat::MagnitudeAngle;
             s.unit = "Hz";
             s.lineEnd = "\r\n";
         }),
         "probe.csv"},
        {"quoted real/imaginary table",
         with([](MeasurementPlan& s) { s.layout = FileLayout::QuotedTable; }), "probe.csv"},
        {"FREQ( table", with([](MeasurementPlan& s) { s.layout = FileLayout::FreqParenTable; }),
         "probe.dat"},
        {"two-port with reverse data and asymmetric shunt paths", with([](MeasurementPlan& s) {
             s.ports = 2;
             s.format = DataFormat::MagnitudeAngle;
         }),
         "probe.s2p"},
        {"two-port without S12 and S22", with([](MeasurementPlan& s) {
             s.ports = 2;
             s.reverseData = false;
         }),
         "probe.s2p"},
        {"touchstone with companion file and trims", with([](MeasurementPlan& s) {
             s.companion = true;
             s.dimensions = "300 20 80 10 2 0 5 -3 mm d";
         })},
        {"table with companion file", with([](MeasurementPlan& s) {
             s.layout = FileLayout::HashFreqTable;
             s.companion = true;
         }),
         "probe.txt"},
        {"dimensions line between the option line and the first point, companion and trims",
         with([](MeasurementPlan& s) {
             s.dimensionsAt = DimensionsAt::AfterHeader;
             s.companion = true;
             s.dimensions = "250 40 60 8 12 0.5 3.3 4 -2 mm s";
         })},
        {"#FREQ table, dimensions line after the header", with([](MeasurementPlan& s) {
             s.layout = FileLayout::HashFreqTable;
             s.dimensionsAt = DimensionsAt::AfterHeader;
         }),
         "probe.txt"},
        {"touchstone Z, MA, 75 ohms", with([](MeasurementPlan& s) {
             s.parameter = 'Z';
             s.format = DataFormat::MagnitudeAngle;
             s.referenceImpedance = 75;
         })},
        {"touchstone Y with companion file", with([](MeasurementPlan& s) {
             s.parameter = 'Y';
             s.companion = true;
         })},
        {"two-port Z matrix", with([](MeasurementPlan& s) {
             s.parameter = 'Z';
             s.ports = 2;
         }),
         "probe.s2p"},
        {"two-port Y matrix without reverse data, DB", with([](MeasurementPlan& s) {
             s.parameter = 'Y';
             s.ports = 2;
             s.reverseData = false;
             s.format = DataFormat::DecibelAngle;
         }),
         "probe.s2p"},
        {"dimensions line after the first point", with([](MeasurementPlan& s) {
             s.dimensionsAt = DimensionsAt::AfterFirstPoint;
             s.dimensions = "250 40 60 8 12 0.5 3.3 0 0 mm s";
         })},
    };
}

TEST(RoundTrip, RecoversTheSoilAtEveryPointOfEveryVariant) {
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    for (const RoundTripCase& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.fileName);
        ASSERT_TRUE(writeMeasurementFile(path, c.plan));
        LoadSettings load;
        load.measurementPath = path;
        loadMeasurement(load, *sweep, *fit);
        ASSERT_EQ(sweep->lastIndex, c.plan.points - 1) << describeLoadFailure(load);
        const ProbeGeometry expected = planGeometry(c.plan);
        EXPECT_EQ(load.geometry.buriedLength, expected.buriedLength);
        EXPECT_EQ(load.geometry.conductorKind, expected.conductorKind);
        EXPECT_EQ(load.cmMode, c.plan.companion    ? CmMode::CompanionSuppressed
                               : c.plan.ports == 2 ? CmMode::TwoPortSeries
                                                   : CmMode::None);

        for (int i = 0; i <= sweep->lastIndex; ++i) {
            const double mhz = frequencyMhz(c.plan, i);
            ASSERT_DOUBLE_EQ(sweep->frequency[i], mhz);
            const double permittivity = soilPermittivity(c.plan.soil, mhz);
            const double conductivity = soilConductivity(c.plan.soil, mhz);
            EXPECT_NEAR(sweep->permittivity[i], permittivity, 1e-4 * permittivity)
                << "point " << i << ", " << mhz << " MHz";
            EXPECT_NEAR(sweep->conductivity[i], conductivity, 1e-4 * conductivity)
                << "point " << i << ", " << mhz << " MHz";
        }
        // The fit converges in some tens of passes, far below its safeguard.
        EXPECT_LT(load.report.mostFitPasses, 200);
    }
}

// The complex relative permittivity eps_r - j sigma/(omega eps0), the quantity
// the probe measures: a conductivity far below omega eps0 eps_r hardly changes
// the impedance, so it is compared as part of this sum.
struct ComplexPermittivity {
    double re, im;
};
ComplexPermittivity complexPermittivity(double permittivity, double conductivityMsPerM,
                                        double mhz) {
    const double omegaEpsilon0 = 2 * 3.14159265358979323846 * mhz * 1e6 * 8.8541878128e-12;
    return {permittivity, conductivityMsPerM * 0.001 / omegaEpsilon0};
}

// Loads one random file; empty when every point gives back its soil, else the
// first point that does not.
std::string checkRandomFile(std::uint64_t seed, Sweep& sweep, FitState& fit) {
    const RandomMeasurement random = randomMeasurement(seed);
    const MeasurementPlan& plan = random.plan;
    TempDir dir;
    const std::string path = dir.file(random.fileName);
    std::string error;
    if (!writeMeasurementFile(path, plan, &error)) return error;
    LoadSettings load;
    load.measurementPath = path;
    load.geometry = plan.geometry;  // the settings' probe when the file has no dimensions line
    loadMeasurement(load, sweep, fit);
    const std::string where = "seed " + std::to_string(seed) + " (" + random.summary + "): ";
    if (sweep.lastIndex != plan.points - 1)
        return where + std::to_string(sweep.lastIndex + 1) + " points loaded of " +
               std::to_string(plan.points) + " " + describeLoadFailure(load);
    const CmMode expectedMode = plan.companion    ? CmMode::CompanionSuppressed
                                : plan.ports == 2 ? CmMode::TwoPortSeries
                                                  : CmMode::None;
    if (load.cmMode != expectedMode)
        return where + "common-mode state " + std::to_string(static_cast<int>(load.cmMode));
    // The probe's line constants and trims in vok's single precision, the
    // samples with 10 or more significant digits: the soil comes back to a few
    // parts in a million of the complex permittivity, far below the error a
    // wrong probe, trim or conversion makes.
    constexpr double tolerance = 2e-5;
    for (int i = 0; i <= sweep.lastIndex; ++i) {
        const double mhz = frequencyMhz(plan, i);
        const ComplexPermittivity expected = complexPermittivity(
            soilPermittivity(plan.soil, mhz), soilConductivity(plan.soil, mhz), mhz);
        const ComplexPermittivity got =
            complexPermittivity(sweep.permittivity[i], sweep.conductivity[i], mhz);
        const double relativeError = std::hypot(got.re - expected.re, got.im - expected.im) /
                                     std::hypot(expected.re, expected.im);
        // The probe is short against the wavelength at every point, but a much
        // wetter soil can make it a little over a quarter wave long with the
        // same impedance: the fit may end there, and the program marks such a
        // result. That soil must then give the file's impedance.
        bool sameImpedance = false;
        if (!(relativeError <= tolerance) && sweep.beyondQuarterWave[i] != 0) {
            const ProbeGeometry probe = planGeometry(plan);
            const Complex z = probeInputImpedance(probe, mhz, soilPermittivity(plan.soil, mhz),
                                                  soilConductivity(plan.soil, mhz));
            const Complex fitted =
                probeInputImpedance(probe, mhz, sweep.permittivity[i], sweep.conductivity[i]);
            sameImpedance = std::hypot(fitted.re - z.re, fitted.im - z.im) <=
                            tolerance * std::hypot(z.re, z.im);
        }
        if (sweep.frequency[i] != mhz || !(relativeError <= tolerance || sameImpedance)) {
            return where + "point " + std::to_string(i) + " at " + std::to_string(mhz) +
                   " MHz gives " + std::to_string(sweep.permittivity[i]) + ", " +
                   std::to_string(sweep.conductivity[i]) + " mS/m for " +
                   std::to_string(soilPermittivity(plan.soil, mhz)) + ", " +
                   std::to_string(soilConductivity(plan.soil, mhz)) + " mS/m (relative error " +
                   std::to_string(relativeError) + ")";
        }
    }
    return {};
}

// Random files of every kind. VOK_ROUND_TRIP_FILES and VOK_ROUND_TRIP_SEED
// (the first seed) run more or other files: scripts/round_trip.sh does.
TEST(RoundTrip, RandomFilesGiveBackTheirSoilAtEveryPoint) {
    const char* files = std::getenv("VOK_ROUND_TRIP_FILES");
    const char* first = std::getenv("VOK_ROUND_TRIP_SEED");
    const long count = files != nullptr ? std::atol(files) : 300;
    const std::uint64_t firstSeed = first != nullptr ? std::strtoull(first, nullptr, 10) : 1;
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    int failures = 0;
    for (long n = 0; n < count; ++n) {
        const std::string failure = checkRandomFile(firstSeed + n, *sweep, *fit);
        if (!failure.empty()) {
            ADD_FAILURE() << failure;
            if (++failures == 10) break;
        }
    }
}

}  // namespace
