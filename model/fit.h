// Per-frequency fit of permittivity and conductivity: a downhill simplex in the
// plane of the trial shunt admittance per metre of the buried line.
#pragma once

#include "input/sweep.h"
#include "model/complex.h"
#include "model/probe_geometry.h"
#include "model/probe_model.h"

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

void resetFit(FitState& fit, const ProbeGeometry& geometry);
void fitPoint(FitState& fit, Sweep& sweep, int index, double frequencyMhz, Complex measured);
