// The per-frequency simplex fit: recovery of known soils, seeds, clamping and
// the outcome of undefined models and measurements.
#include "model/fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "tests/model/example_probe.h"

using namespace vok;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A converging fit takes some tens of passes; far below the safety cap.
constexpr long fewPasses = 300;
// Keeps the pass bound below the cap, so a search that ran to the cap would fail the EXPECT_LT
// checks.
static_assert(fewPasses < maxFitPasses);

// Each test builds a fresh FitState through this wrapper.
struct Fixture {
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

    // The target is the model's own impedance for permittivity 20 and conductivity 10 at 10 MHz,
    // so the fit must return those values; 0.8988 equals σ/(ωε0εr) = 0.01 / (2π·10⁷ · 8.854e-12 ·
    // 20), with the conductivity taken in mS/m.
    const FitResult result = fitPoint(f.fit, 10, probeInputImpedance(geometry, 10, 20, 10));
    EXPECT_NEAR(result.permittivity, 20, 1e-5);
    EXPECT_NEAR(result.conductivity, 10, 1e-5);
    EXPECT_NEAR(result.lossTangent, 0.8988, 1e-4);
    // A fitted point becomes the seed for the next one.
    EXPECT_EQ(f.fit.seedPermittivity, result.permittivity);
    EXPECT_EQ(f.fit.seedConductivity, result.conductivity);
    EXPECT_GT(f.fit.passCount, 0);
    EXPECT_LT(f.fit.passCount, fewPasses);
    // Each pass evaluates at least one trial.
    EXPECT_GE(f.fit.evaluationCount, f.fit.passCount);
}

// The simplex search written one step at a time, as plainly as possible, for
// comparison with fitPoint's paired trials. Returns the passes taken.
long searchOneStepAtATime(FitState& s, const FrequencyContext& context) {
    double* X = s.vertexX;
    double* Y = s.vertexY;
    double* E = s.vertexError;
    // Trial point b(best + middle) + a·worst: (-1, 1) reflects worst through the midpoint of the
    // other two; (2, -0.5) goes beyond the reflected point, now in the worst slot, to twice its
    // distance from that midpoint; (0.5, 0.25) lands halfway between the midpoint and worst.
    const auto tryStep = [&](double a, double b) {
        const double px = b * (X[s.best] + X[s.middle]) + a * X[s.worst];
        const double py = b * (Y[s.best] + Y[s.middle]) + a * Y[s.worst];
        const double e = fitError(context, px, py);
        s.trialError = e;
        // A trial replaces worst only when it is strictly better; a NaN error fails this
        // comparison, so it is never kept.
        if (!(E[s.worst] > e)) return false;
        X[s.worst] = px;
        Y[s.worst] = py;
        E[s.worst] = e;
        return true;
    };
    // NaN counts as unchanged, so a search stuck on NaN errors still ends.
    const auto same = [](double a, double b) { return a == b || std::isnan(a) || std::isnan(b); };
    // Scaled by |target|², so a zero target gives zero tolerance and only the stall test can stop
    // the search.
    const double tolerance =
        1e-14 * (context.target.re * context.target.re + context.target.im * context.target.im);
    // Best and worst errors of the previous pass; starting at 0 means a first pass whose best and
    // worst errors are both 0 stops at once.
    double u = 0, v = 0;
    for (long pass = 0;; ++pass) {
        // Reorders the roles so that best ≤ middle ≤ worst by swapping role indices, not vertices.
        if (!(E[s.middle] >= E[s.best])) std::swap(s.best, s.middle);
        const double e = E[s.worst];
        if (!(e >= E[s.middle])) {
            std::swap(s.middle, s.worst);
            if (!(e >= E[s.best])) std::swap(s.best, s.middle);
        }
        // Stops when best is under the tolerance, or when neither the best nor the worst error
        // changed over a pass; returns the number of passes.
        if (tolerance > E[s.best] || (same(E[s.best], u) && same(E[s.worst], v))) return pass;
        u = E[s.best];
        v = E[s.worst];
        tryStep(-1, 1);
        // A reflection no worse than best tries going further; one better than middle is kept as
        // is; otherwise contract, and if that fails, shrink.
        if (!(s.trialError > E[s.best])) {
            tryStep(2, -0.5);
        } else if (E[s.middle] > s.trialError) {
        } else if (!tryStep(0.5, 0.25)) {
            // Shrink: every vertex except best moves halfway towards best, and its error is
            // recomputed.
            for (int i = 0; i < 3; ++i) {
                if (i == s.best) continue;
                X[i] = (X[s.best] + X[i]) * 0.5;
                Y[i] = (Y[s.best] + Y[i]) * 0.5;
                E[i] = fitError(context, X[i], Y[i]);
            }
        }
    }
}

TEST(FitPoint, TakesExactlyTheStepsOfTheOneStepAtATimeSearch) {
    // Soil-like points and the kind of wild impedances a mis-set probe gives,
    // carried from point to point with seeds and roles.
    const ProbeGeometry geometry = exampleProbe();
    Fixture f;
    resetFit(f.fit, geometry);
    const Complex measured[] = {{82.85, -74.57}, {80, -70},  {5, 300},    {0.5, -2000},
                                {1e5, 1e5},      {40, 0.01}, {300, -300}, {1, 0}};
    // Frequencies run from 0.5 to 1455.2 MHz, cycling five times through the eight impedances,
    // with the state carried over between points.
    for (int i = 0; i < 40; ++i) {
        const double frequencyMhz = 0.5 + 37.3 * i;
        const Complex z = measured[i % 8];
        SCOPED_TRACE(testing::Message() << i << ": " << frequencyMhz << " MHz");
        // Copied before the fit, so the reference starts from the same seeds, line and roles.
        FitState reference = f.fit;
        fitPoint(f.fit, frequencyMhz, z);

        const FrequencyContext context =
            prepareFrequency(geometry, reference.line, frequencyMhz, z);
        // Seeds below 0.1 start at 0.1; NaN seeds do too, because the comparison fails.
        const float sigma = reference.seedConductivity >= 0.1 ? reference.seedConductivity : 0.1f;
        const float epsilon = reference.seedPermittivity >= 0.1 ? reference.seedPermittivity : 0.1f;
        // The checks below demand bit-identical vertices, so the start simplex is built exactly as
        // fitPoint builds it: 0.9801980198019802 is 0.99/1.01, and 1.02020202020202 · 0.99 is
        // 1.01, which puts vertex 2 at 1.01·x0.
        reference.vertexX[0] = sigma * (0.001 * reference.line.capacitanceFactor);
        reference.vertexY[0] = epsilon * (context.admittanceScale * 1.01);
        reference.vertexX[1] = 0.99 * reference.vertexX[0];
        reference.vertexY[1] = 0.9801980198019802 * reference.vertexY[0];
        reference.vertexX[2] = 1.02020202020202 * reference.vertexX[1];
        reference.vertexY[2] = reference.vertexY[1];
        for (int k = 0; k < 3; ++k)
            reference.vertexError[k] =
                fitError(context, reference.vertexX[k], reference.vertexY[k]);
        const long passes = searchOneStepAtATime(reference, context);

        // Exact equality: the same passes, the same roles and the same vertices, bit for bit.
        EXPECT_EQ(f.fit.passCount, passes);
        EXPECT_EQ(f.fit.best, reference.best);
        EXPECT_EQ(f.fit.middle, reference.middle);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(f.fit.vertexX[k], reference.vertexX[k]);
            EXPECT_EQ(f.fit.vertexY[k], reference.vertexY[k]);
            EXPECT_EQ(f.fit.vertexError[k], reference.vertexError[k]);
        }
    }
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
        // Log-spaced: i = 0 gives 0.3 MHz and i = 399 gives 0.3 · 1000 = 300 MHz; permittivity
        // falls from 40 to 10.075 and conductivity rises from 2 to 201.5 mS/m.
        const double frequencyMhz = 0.3 * std::pow(1000.0, i / double(points - 1));  // 0.3 ... 300
        const double permittivity = 40 - 30.0 * i / points;
        const double conductivityMsPerM = 2 + 200.0 * i / points;
        const FitResult result =
            fitPoint(f.fit, frequencyMhz,
                     probeInputImpedance(geometry, frequencyMhz, permittivity, conductivityMsPerM));
        SCOPED_TRACE(frequencyMhz);
        EXPECT_NEAR(result.permittivity, permittivity, 1e-5 * permittivity);
        EXPECT_NEAR(result.conductivity, conductivityMsPerM, 1e-5 * conductivityMsPerM);
        maxPasses = std::max(maxPasses, f.fit.passCount);
    }
    // Starting each point from the previous result keeps every point within the pass bound.
    EXPECT_LT(maxPasses, fewPasses);
}

TEST(FitPoint, UndefinedModelOrMeasurementStoresTheClampedResults) {
    struct Case {
        const char* name;
        float rodDiameter;
        double frequencyMhz;
        Complex measured;
    };
    // Rod spacing is 0.1 m, so diameters of 0.1 and 0.2 leave no gap; the other cases break the
    // measurement or the frequency.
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
        const FitResult result = fitPoint(f.fit, c.frequencyMhz, c.measured);
        // Every undefined case stores permittivity and conductivity 0, the clamp for loss tangent
        // and skin depth, and 0 seeds, after at most one pass.
        EXPECT_EQ(result.permittivity, 0);
        EXPECT_EQ(result.conductivity, 0);
        EXPECT_EQ(result.lossTangent, resultClamp);
        EXPECT_EQ(result.skinDepth, resultClamp);
        EXPECT_EQ(result.beyondQuarterWave, 0);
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
    // Zero, negative, below-floor and NaN seeds must all start the simplex at 0.1.
    for (const float seed : seeds) {
        SCOPED_TRACE(seed);
        f.fit.seedConductivity = seed;
        f.fit.seedPermittivity = seed;
        // A NaN measurement ends the search before the first step, leaving the
        // start simplex in place.
        fitPoint(f.fit, 10, {nan, 0});
        // Only admittanceScale is read from this context, so the measurement is left as zero.
        const FrequencyContext context = prepareFrequency(geometry, f.fit.line, 10, {});
        // The floor is the float 0.1f, which gives the first vertex exactly; the other vertices
        // are compared with rounding allowed.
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
    const FitResult result = fitPoint(f.fit, 10, {1, 0});
    // No vertex keeps the error of the overflowing trial.
    for (const double e : f.fit.vertexError) EXPECT_TRUE(std::isfinite(e));
    EXPECT_EQ(result.conductivity, resultClamp);
    EXPECT_EQ(result.permittivity, resultClamp);
    EXPECT_EQ(f.fit.seedConductivity, resultClamp);
    const FrequencyContext context = prepareFrequency(geometry, f.fit.line, 10, {1, 0});
    // Loss tangent and skin depth come from the clamped soil, not from the raw fitted values.
    const DerivedQuantities fromLimit =
        derivedQuantities(context, geometry, f.fit.line, resultClamp, resultClamp);
    EXPECT_EQ(result.lossTangent, fromLimit.lossTangent);
    EXPECT_EQ(result.skinDepth, fromLimit.skinDepth);
    EXPECT_LT(f.fit.passCount, fewPasses);
}

TEST(FitPoint, NegativePermittivityIsStoredAsZeroWithLossTangentAtTheLimit) {
    const ProbeGeometry geometry = exampleProbe();
    Fixture f;
    resetFit(f.fit, geometry);
    f.fit.seedPermittivity = 1;
    // The target soil has permittivity -3, which the stored result turns into 0, with the loss
    // tangent at the clamp.
    const FitResult result = fitPoint(f.fit, 10, probeInputImpedance(geometry, 10, -3, 20));
    EXPECT_EQ(result.permittivity, 0);
    EXPECT_EQ(result.lossTangent, resultClamp);
    EXPECT_LT(f.fit.passCount, fewPasses);
}

TEST(FitPoint, ZeroTargetEndsOnUnchangedErrors) {
    // Without connection inductances a measured 0 ohms leaves a target of
    // exactly 0, so the tolerance is 0 and only stalled errors end the search.
    Fixture f;
    resetFit(f.fit, exampleProbe());
    f.fit.line.conductorInductance = 0;
    f.fit.line.spacingInductance = 0;
    const FitResult result = fitPoint(f.fit, 10, {0, 0});
    EXPECT_LT(f.fit.passCount, fewPasses);
    // Wherever the search stalls, the results stay between 0 and the clamp.
    EXPECT_GE(result.permittivity, 0);
    EXPECT_LE(result.permittivity, resultClamp);
    EXPECT_GE(result.conductivity, 0);
    EXPECT_LE(result.conductivity, resultClamp);
}

// The residual as defined, from the fitted soil: |Z_model - Z_target| / |Z_target|.
double residualOfFittedSoil(const FitState& fit, const FitResult& result, double frequencyMhz,
                            Complex measured) {
    // Rebuilds the model from the stored results with the same mapping the start simplex uses: x =
    // capacitanceFactor · 0.001 · conductivity, y = admittanceScale · permittivity.
    const FrequencyContext context =
        prepareFrequency(fit.geometry, fit.line, frequencyMhz, measured);
    const Complex model =
        modelImpedance(context, fit.line.capacitanceFactor * (0.001 * result.conductivity),
                       context.admittanceScale * result.permittivity);
    // Relative distance from the target; hypot avoids overflow in the squares.
    return std::hypot(model.re - context.target.re, model.im - context.target.im) /
           std::hypot(context.target.re, context.target.im);
}

TEST(FitPoint, ResidualTellsWhetherTheStoredSoilReproducesTheMeasurement) {
    const ProbeGeometry geometry = exampleProbe();
    const Complex soil = probeInputImpedance(geometry, 10, 20, 10);
    struct Case {
        const char* name;
        Complex measured;
        bool fits;
    };
    const Case cases[] = {
        {"soil of the model", soil, true},
        {"negative resistance", {-40, -80}, false},  // passive soil cannot give it
        {"inductive", {0, 500}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        resetFit(f.fit, geometry);
        const FitResult result = fitPoint(f.fit, 10, c.measured);
        // fitResidual is a float, capped at 9999.9 like the expected value below.
        const float residual = result.fitResidual;
        const double expected =
            std::min(residualOfFittedSoil(f.fit, result, 10, c.measured), 9999.9);
        // The absolute 1e-12 covers an exact fit, where the expected residual is near 0.
        EXPECT_NEAR(residual, expected, 1e-6 * expected + 1e-12);
        // soilFits decides from the residual alone: the model's own soil fits, while a negative
        // resistance or a purely inductive impedance does not.
        EXPECT_EQ(soilFits(residual), c.fits) << residual;
    }

    // An undefined model (spacing below the diameter) or measurement fits nothing.
    for (const Complex measured : {Complex{50, -50}, Complex{nan, 0}}) {
        ProbeGeometry undefined = geometry;
        // The finite measurement gets a diameter above the spacing; the NaN measurement keeps the
        // normal geometry.
        undefined.rodDiameter = std::isnan(measured.re) ? undefined.rodDiameter : 0.2f;
        Fixture f;
        resetFit(f.fit, undefined);
        EXPECT_EQ(fitPoint(f.fit, 10, measured).fitResidual, resultClamp);
    }
}

}  // namespace
