// The per-frequency simplex fit: recovery of known soils, seeds, clamping and
// the outcome of undefined models and measurements.
#include "model/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A converging fit takes some tens of passes; far below the safety cap.
constexpr long fewPasses = 300;

ProbeGeometry exampleProbe() {
    ProbeGeometry geometry;
    geometry.rodSpacing = 0.1f;
    geometry.rodDiameter = 0.01f;
    geometry.buriedLength = 0.5f;
    geometry.conductorKind = 2;
    geometry.conductorSize = 0.002f;
    geometry.metricUnits = 255;
    return geometry;
}

struct Fixture {
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    FitState fit;
};

TEST(FitPoint, RecoversTheWorkedExampleFromTheStartSeeds) {
    Fixture f;
    const ProbeGeometry geometry = exampleProbe();
    resetFit(f.fit, geometry);
    EXPECT_EQ(f.fit.seedConductivity, 10);
    EXPECT_EQ(f.fit.seedPermittivity, 20);
    f.fit.seedConductivity = 123;  // a reset restarts the seeds
    resetFit(f.fit, geometry);

    fitPoint(f.fit, *f.sweep, 3, 10, probeInputImpedance(geometry, 10, 20, 10));
    EXPECT_NEAR(f.sweep->permittivity[3], 20, 1e-5);
    EXPECT_NEAR(f.sweep->conductivity[3], 10, 1e-5);
    EXPECT_NEAR(f.sweep->lossTangent[3], 0.8988, 1e-4);
    EXPECT_EQ(f.fit.seedPermittivity, f.sweep->permittivity[3]);
    EXPECT_EQ(f.fit.seedConductivity, f.sweep->conductivity[3]);
    EXPECT_GT(f.fit.passCount, 0);
    EXPECT_LT(f.fit.passCount, fewPasses);
    EXPECT_GE(f.fit.evaluationCount, f.fit.passCount);
}

TEST(FitPoint, FollowsASoilAlongASweep) {
    // Strap with capacitance and exposed rods; the soil changes along the
    // sweep and each point starts from the one before.
    ProbeGeometry geometry = exampleProbe();
    geometry.conductorKind = -1;
    geometry.conductorSize = 0.025f;
    geometry.strapThickness = 0.0008f;
    geometry.shuntCapacitance = 8;
    geometry.exposedLength = 0.05f;
    Fixture f;
    resetFit(f.fit, geometry);
    const int points = 400;
    long maxPasses = 0;
    for (int i = 0; i < points; ++i) {
        const double frequencyMhz = 0.3 * std::pow(1000.0, i / double(points - 1));  // 0.3 ... 300
        const double permittivity = 40 - 30.0 * i / points;
        const double conductivityMsPerM = 2 + 200.0 * i / points;
        fitPoint(f.fit, *f.sweep, i, frequencyMhz,
                 probeInputImpedance(geometry, frequencyMhz, permittivity, conductivityMsPerM));
        SCOPED_TRACE(frequencyMhz);
        EXPECT_NEAR(f.sweep->permittivity[i], permittivity, 1e-5 * permittivity);
        EXPECT_NEAR(f.sweep->conductivity[i], conductivityMsPerM, 1e-5 * conductivityMsPerM);
        maxPasses = std::max(maxPasses, f.fit.passCount);
    }
    EXPECT_LT(maxPasses, fewPasses);
}

TEST(FitPoint, UndefinedModelOrMeasurementStoresTheClampedResults) {
    struct Case {
        const char* name;
        float rodDiameter;
        double frequencyMhz;
        Complex measured;
    };
    const Case cases[] = {
        {"spacing equal to diameter", 0.1f, 10, {50, -50}},
        {"spacing below diameter", 0.2f, 10, {50, -50}},
        {"NaN measurement", 0.01f, 10, {nan, -50}},
        {"infinite measurement", 0.01f, 10, {inf, 0}},
        {"zero frequency", 0.01f, 0, {50, -50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeGeometry geometry = exampleProbe();
        geometry.rodDiameter = c.rodDiameter;
        Fixture f;
        resetFit(f.fit, geometry);
        f.sweep->permittivity[0] = 1;  // overwritten
        fitPoint(f.fit, *f.sweep, 0, c.frequencyMhz, c.measured);
        EXPECT_EQ(f.sweep->permittivity[0], 0);
        EXPECT_EQ(f.sweep->conductivity[0], 0);
        EXPECT_EQ(f.sweep->lossTangent[0], resultClamp);
        EXPECT_EQ(f.sweep->skinDepth[0], resultClamp);
        EXPECT_EQ(f.sweep->beyondQuarterWave[0], 0);
        EXPECT_LE(f.fit.passCount, 1);
        EXPECT_EQ(f.fit.seedConductivity, 0);
        EXPECT_EQ(f.fit.seedPermittivity, 0);
    }
}

TEST(FitPoint, SeedsBelowTheFloorRestartFromOneTenth) {
    const ProbeGeometry geometry = exampleProbe();
    Fixture f;
    resetFit(f.fit, geometry);
    const float seeds[] = {0.0f, -5.0f, 0.05f, std::numeric_limits<float>::quiet_NaN()};
    for (const float seed : seeds) {
        SCOPED_TRACE(seed);
        f.fit.seedConductivity = seed;
        f.fit.seedPermittivity = seed;
        // A NaN measurement ends the search before the first step, leaving the
        // start simplex in place.
        fitPoint(f.fit, *f.sweep, 0, 10, {nan, 0});
        const FrequencyContext context = prepareFrequency(geometry, f.fit.line, 10, {});
        const double x0 = 0.1f * (0.001 * f.fit.line.capacitanceFactor);
        const double y0 = 0.1f * (context.admittanceScale * 1.01);
        EXPECT_EQ(f.fit.vertexX[0], x0);
        EXPECT_EQ(f.fit.vertexY[0], y0);
        EXPECT_DOUBLE_EQ(f.fit.vertexX[1], 0.99 * x0);
        EXPECT_DOUBLE_EQ(f.fit.vertexY[1], 0.99 / 1.01 * y0);
        EXPECT_DOUBLE_EQ(f.fit.vertexX[2], 1.01 * x0);
        EXPECT_DOUBLE_EQ(f.fit.vertexY[2], 0.99 / 1.01 * y0);
    }
}

TEST(FitPoint, ResultsAboveTheLimitAreClampedAndNaNTrialsNeverKept) {
    // A 10 m line and a 1 ohm target at 10 MHz: the search runs towards very
    // large admittances and meets a trial whose model overflows.
    ProbeGeometry geometry = exampleProbe();
    geometry.buriedLength = 10;
    Fixture f;
    resetFit(f.fit, geometry);
    fitPoint(f.fit, *f.sweep, 0, 10, {1, 0});
    for (const double e : f.fit.vertexError) EXPECT_TRUE(std::isfinite(e));
    EXPECT_EQ(f.sweep->conductivity[0], resultClamp);
    EXPECT_EQ(f.sweep->permittivity[0], resultClamp);
    EXPECT_EQ(f.fit.seedConductivity, resultClamp);
    const FrequencyContext context = prepareFrequency(geometry, f.fit.line, 10, {1, 0});
    const DerivedQuantities fromLimit =
        derivedQuantities(context, geometry, f.fit.line, resultClamp, resultClamp);
    EXPECT_EQ(f.sweep->lossTangent[0], fromLimit.lossTangent);
    EXPECT_EQ(f.sweep->skinDepth[0], fromLimit.skinDepth);
    EXPECT_LT(f.fit.passCount, fewPasses);
}

TEST(FitPoint, NegativePermittivityIsStoredAsZeroWithLossTangentAtTheLimit) {
    const ProbeGeometry geometry = exampleProbe();
    Fixture f;
    resetFit(f.fit, geometry);
    f.fit.seedPermittivity = 1;
    fitPoint(f.fit, *f.sweep, 0, 10, probeInputImpedance(geometry, 10, -3, 20));
    EXPECT_EQ(f.sweep->permittivity[0], 0);
    EXPECT_EQ(f.sweep->lossTangent[0], resultClamp);
    EXPECT_LT(f.fit.passCount, fewPasses);
}

TEST(FitPoint, ZeroTargetEndsOnUnchangedErrors) {
    // Without connection inductances a measured 0 ohms leaves a target of
    // exactly 0, so the tolerance is 0 and only stalled errors end the search.
    Fixture f;
    resetFit(f.fit, exampleProbe());
    f.fit.line.conductorInductance = 0;
    f.fit.line.spacingInductance = 0;
    fitPoint(f.fit, *f.sweep, 0, 10, {0, 0});
    EXPECT_LT(f.fit.passCount, fewPasses);
    EXPECT_GE(f.sweep->permittivity[0], 0);
    EXPECT_LE(f.sweep->permittivity[0], resultClamp);
    EXPECT_GE(f.sweep->conductivity[0], 0);
    EXPECT_LE(f.sweep->conductivity[0], resultClamp);
}

}  // namespace
