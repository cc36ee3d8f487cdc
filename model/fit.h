// Per-frequency fit of permittivity and conductivity: a downhill simplex in the
// plane of the trial shunt admittance per metre of the buried line.
#pragma once

#include <cstdint>

#include "model/complex.h"
#include "model/probe_geometry.h"
#include "model/probe_model.h"

namespace vok {

// Safeguard on the passes of one search. A typical fit takes some tens of
// passes and ends on its own; a start far from the soil in a narrow valley of
// the error can take tens of thousands and still converge, and the longest
// converging search found (bench/load_bench, BM_HardestFit) takes about a
// million. The safeguard lies ten times above that, some 0.9 s of one core;
// a search that reaches it ends with its best vertex as it stands.
inline constexpr long maxFitPasses = 10000000;

struct FitState {
    float seedConductivity = 10;  // mS/m, start of the next point
    float seedPermittivity = 20;
    double vertexX[3] = {};
    double vertexY[3] = {};
    double vertexError[3] = {};
    int best = 0, middle = 1, worst = 2;  // roles persist across points and loads
    double trialError = 0;
    LineConstants line;
    ProbeGeometry geometry;
    long passCount = 0;        // passes of the last fitPoint, for benchmarks and tests
    long evaluationCount = 0;  // model evaluations of the last fitPoint
};

// The soil fitted at one frequency and what follows from it, in the single
// precision in which results are kept.
struct FitResult {
    float permittivity = 0;  // relative, 0 ... 9999.9
    float conductivity = 0;  // mS/m, 0 ... 9999.9
    float lossTangent = 0;
    float skinDepth = 0;                // metres when metricUnits, else feet
    std::int8_t beyondQuarterWave = 0;  // -1: longer than a quarter wave
    // |Z_model - Z_target| / |Z_target| of the soil above: how far the fitted
    // permittivity and conductivity are from reproducing the de-embedded
    // impedance; above fitResidualLimit no soil fits the point. 0 ... 9999.9.
    float fitResidual = 0;
};

// Largest relative residual of a point where some soil fits the measurement.
// A good fit ends many orders of magnitude below it; a point above it is a bad
// contact, a probe beyond its range, a wrong probe description or a file of
// something else.
inline constexpr float fitResidualLimit = 1e-3f;

// True when a fit residual is at most fitResidualLimit: the fit reproduced
// the point's impedance.
inline bool soilFits(float fitResidual) {
    return fitResidual <= fitResidualLimit;
}

void resetFit(FitState& fit, const ProbeGeometry& geometry);
// Fits the soil at one frequency to the measured probe input impedance
// (ohms), starting from the seeds the previous point left, which it then
// replaces by its own result.
FitResult fitPoint(FitState& fit, double frequencyMhz, Complex measured);

}  // namespace vok
