// Downhill simplex fit of permittivity and conductivity at one frequency, in
// the plane of the trial shunt admittance per metre x = K*sigma, y = A*epsr.
#include "model/fit.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace vok {

namespace {

constexpr float seedFloor = 0.1f;

// Equality in which a NaN on either side counts as equal, so that a search
// whose errors are all NaN stops at once.
bool sameOrNaN(double a, double b) {
    return !(a < b) && !(a > b);
}

void replaceWorst(FitState& fit, double x, double y, double error) {
    fit.vertexX[fit.worst] = x;
    fit.vertexY[fit.worst] = y;
    fit.vertexError[fit.worst] = error;
}

// Replaces the worst vertex by b*(best + middle) + a*worst when that point's
// error is strictly smaller; a NaN error is never accepted.
bool tryStep(FitState& fit, const FrequencyContext& context, double a, double b) {
    const double px =
        b * (fit.vertexX[fit.best] + fit.vertexX[fit.middle]) + a * fit.vertexX[fit.worst];
    const double py =
        b * (fit.vertexY[fit.best] + fit.vertexY[fit.middle]) + a * fit.vertexY[fit.worst];
    const double e = fitError(context, px, py);
    ++fit.evaluationCount;
    fit.trialError = e;
    if (!(fit.vertexError[fit.worst] > e)) return false;
    replaceWorst(fit, px, py, e);
    return true;
}

// Orders the roles so that E[best] <= E[middle] <= E[worst]; equal errors keep
// their roles.
void orderVertices(FitState& fit) {
    const double* e = fit.vertexError;
    if (!(e[fit.middle] >= e[fit.best])) std::swap(fit.best, fit.middle);
    const double worstError = e[fit.worst];
    if (!(worstError >= e[fit.middle])) {
        std::swap(fit.middle, fit.worst);
        if (!(worstError >= e[fit.best])) std::swap(fit.best, fit.middle);
    }
}

void search(FitState& fit, const FrequencyContext& context) {
    const double tolerance =
        1e-14 * (context.target.re * context.target.re + context.target.im * context.target.im);
    double previousBest = 0;
    double previousWorst = 0;
    for (fit.passCount = 0; fit.passCount < maxFitPasses; ++fit.passCount) {
        orderVertices(fit);
        const double bestError = fit.vertexError[fit.best];
        const double worstError = fit.vertexError[fit.worst];
        if (tolerance > bestError) break;
        if (sameOrNaN(bestError, previousBest) && sameOrNaN(worstError, previousWorst)) break;
        previousBest = bestError;
        previousWorst = worstError;

        // The reflection b + m - w and the contraction towards the current
        // worst vertex, (b + m)/4 + w/2, are evaluated together: most passes
        // reject the reflection and then contract, and the two evaluations
        // overlap. Points and errors are exactly those of one-by-one steps.
        const int w = fit.worst;
        const double sumX = fit.vertexX[fit.best] + fit.vertexX[fit.middle];
        const double sumY = fit.vertexY[fit.best] + fit.vertexY[fit.middle];
        const double trialX[2] = {1.0 * sumX + -1.0 * fit.vertexX[w],
                                  0.25 * sumX + 0.5 * fit.vertexX[w]};
        const double trialY[2] = {1.0 * sumY + -1.0 * fit.vertexY[w],
                                  0.25 * sumY + 0.5 * fit.vertexY[w]};
        double trialErrors[2];
        fitErrorPair(context, trialX, trialY, trialErrors);
        fit.evaluationCount += 2;

        fit.trialError = trialErrors[0];  // reflection
        const bool reflected = fit.vertexError[w] > trialErrors[0];
        if (reflected) replaceWorst(fit, trialX[0], trialY[0], trialErrors[0]);
        if (!(fit.trialError > fit.vertexError[fit.best])) {
            tryStep(fit, context, 2, -0.5);  // expansion beyond the reflected point
            continue;
        }
        if (fit.vertexError[fit.middle] > fit.trialError) continue;
        if (reflected) {
            if (tryStep(fit, context, 0.5, 0.25)) continue;  // contraction beyond the old worst
        } else {
            fit.trialError = trialErrors[1];  // contraction already evaluated
            if (fit.vertexError[w] > trialErrors[1]) {
                replaceWorst(fit, trialX[1], trialY[1], trialErrors[1]);
                continue;
            }
        }
        // Shrink the other two vertices halfway towards the best one.
        const int first = fit.best == 0 ? 1 : 0;
        const int second = fit.best == 2 ? 1 : 2;
        double shrunkX[2];
        double shrunkY[2];
        double shrunkErrors[2];
        for (const int i : {first, second}) {
            fit.vertexX[i] = (fit.vertexX[fit.best] + fit.vertexX[i]) * 0.5;
            fit.vertexY[i] = (fit.vertexY[fit.best] + fit.vertexY[i]) * 0.5;
        }
        shrunkX[0] = fit.vertexX[first];
        shrunkY[0] = fit.vertexY[first];
        shrunkX[1] = fit.vertexX[second];
        shrunkY[1] = fit.vertexY[second];
        fitErrorPair(context, shrunkX, shrunkY, shrunkErrors);
        fit.evaluationCount += 2;
        fit.vertexError[first] = shrunkErrors[0];
        fit.vertexError[second] = shrunkErrors[1];
    }
}

// Negative and NaN results become 0, large ones the single-precision 9999.9.
double clampFitted(double value) {
    if (!(value >= 0)) return 0;
    if (value > 9999.9) return resultClamp;
    return value;
}

// |Z_model - Z_target| / |Z_target| for the soil as stored (single precision,
// clamped): one more model evaluation per point. An undefined model or a
// target of 0 ohms against a model that is not 0 gives 9999.9, the clamp of
// every stored result, so that such a point counts as one where no soil fits.
float fitResidual(const FrequencyContext& context, double k, double a, float permittivity,
                  float conductivity) {
    const double squaredDistance =
        fitError(context, k * (0.001 * conductivity), a * static_cast<double>(permittivity));
    if (squaredDistance == 0) return 0;
    const double residual = std::sqrt(squaredDistance / (context.target.re * context.target.re +
                                                         context.target.im * context.target.im));
    return residual <= 9999.9 ? static_cast<float>(residual) : resultClamp;
}

// The seeds of a load's first point.
constexpr float startConductivity = 10;
constexpr float startPermittivity = 20;

// The soil one search finds from the seeds, clamped as results are stored,
// and how far it is from reproducing the point.
struct Found {
    double conductivity = 0;
    double permittivity = 0;
    float residual = 0;
};

Found searchFrom(FitState& fit, const FrequencyContext& context, double k, double a,
                 float seedConductivity, float seedPermittivity) {
    // Vertices at (sigma, 1.01 epsr), (0.99 sigma, 0.99 epsr), (1.01 sigma, 0.99 epsr).
    fit.vertexX[0] = seedConductivity * (0.001 * k);
    fit.vertexY[0] = seedPermittivity * (a * 1.01);
    fit.vertexX[1] = 0.99 * fit.vertexX[0];
    fit.vertexY[1] = 0.9801980198019802 * fit.vertexY[0];
    fit.vertexX[2] = 1.02020202020202 * fit.vertexX[1];
    fit.vertexY[2] = fit.vertexY[1];
    for (int i = 0; i < 3; ++i)
        fit.vertexError[i] = fitError(context, fit.vertexX[i], fit.vertexY[i]);
    fit.evaluationCount = 3;

    search(fit, context);

    // A best error that is not finite (NaN or infinite measurement, undefined
    // model) means nothing was fitted: the results of an undefined model
    // rather than the untouched start vertex.
    Found found;
    if (std::isfinite(fit.vertexError[fit.best])) {
        found.conductivity = clampFitted(1000.0 * fit.vertexX[fit.best] / k);
        found.permittivity = clampFitted(fit.vertexY[fit.best] / a);
    }
    found.residual = fitResidual(context, k, a, static_cast<float>(found.permittivity),
                                 static_cast<float>(found.conductivity));
    return found;
}

}  // namespace

void resetFit(FitState& fit, const ProbeGeometry& geometry) {
    fit.geometry = geometry;
    fit.line = computeLineConstants(geometry);
    fit.seedConductivity = startConductivity;
    fit.seedPermittivity = startPermittivity;
}

FitResult fitPoint(FitState& fit, double frequencyMhz, Complex measured) {
    const FrequencyContext context =
        prepareFrequency(fit.geometry, fit.line, frequencyMhz, measured);
    const double k = fit.line.capacitanceFactor;
    const double a = context.admittanceScale;

    // Written as !(x >= 0.1) so that a NaN seed also restarts from the floor.
    if (!(fit.seedConductivity >= 0.1)) fit.seedConductivity = seedFloor;
    if (!(fit.seedPermittivity >= 0.1)) fit.seedPermittivity = seedFloor;

    Found found = searchFrom(fit, context, k, a, fit.seedConductivity, fit.seedPermittivity);
    // Starting from the previous point's soil, a search can run away to the
    // clamp of the results (after a wide step in frequency), where no soil
    // fits, though one does. A second search from a load's start seeds then
    // looks again, and the better of the two is kept; when it is no better,
    // everything stays as the first search left it. No other point changes:
    // a soil of 9999.9 is never the ground's.
    if (!soilFits(found.residual) &&
        (found.permittivity >= resultClamp || found.conductivity >= resultClamp) &&
        (fit.seedConductivity != startConductivity || fit.seedPermittivity != startPermittivity)) {
        const FitState first = fit;
        const Found again = searchFrom(fit, context, k, a, startConductivity, startPermittivity);
        const long passes = first.passCount + fit.passCount;
        const long evaluations = first.evaluationCount + fit.evaluationCount;
        if (again.residual < found.residual) {
            found = again;
        } else {
            fit = first;
        }
        fit.passCount = passes;
        fit.evaluationCount = evaluations;
    }
    fit.seedConductivity = static_cast<float>(found.conductivity);
    fit.seedPermittivity = static_cast<float>(found.permittivity);

    FitResult result;
    result.permittivity = static_cast<float>(found.permittivity);
    result.conductivity = static_cast<float>(found.conductivity);
    const DerivedQuantities derived =
        derivedQuantities(context, fit.geometry, fit.line, found.permittivity, found.conductivity);
    result.lossTangent = derived.lossTangent;
    result.skinDepth = derived.skinDepth;
    result.beyondQuarterWave = derived.beyondQuarterWave;
    result.fitResidual = found.residual;
    return result;
}

}  // namespace vok
