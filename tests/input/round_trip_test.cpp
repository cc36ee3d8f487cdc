// Files written from the probe model for a known soil must load back to that
// soil at every point, whatever the file's variant, data form and probe.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "input/measurement_reader.h"
#include "tests/support/measurement_writer.h"
#include "tests/support/test_files.h"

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
        EXPECT_EQ(load.cmMode, c.plan.companion ? -1 : c.plan.ports == 2 ? -2 : 0);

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

}  // namespace
