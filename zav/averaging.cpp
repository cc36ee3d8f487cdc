// Interpolation of vok's result curves and the vector average by length and angle.
#include "zav/averaging.h"

#include <cmath>
#include <numbers>

namespace zav {

namespace {

void addValue(FrequencyRow& row, float permittivity, float conductivity, float weight) {
    if (permittivity < row.minPermittivity) row.minPermittivity = permittivity;
    if (permittivity > row.maxPermittivity) row.maxPermittivity = permittivity;
    if (conductivity < row.minConductivity) row.minConductivity = conductivity;
    if (conductivity > row.maxConductivity) row.maxConductivity = conductivity;

    const double eps = permittivity;
    const double sigma = conductivity;
    // The angle is the arctangent of the quotient, so it lies within ±π/2
    // (σ = 0 gives +π/2 for a positive ε); a zero vector has no direction
    // and is given the angle 0 instead of a NaN that would spoil the sums.
    const double angle = (eps == 0.0 && sigma == 0.0) ? 0.0 : std::atan(eps / sigma);
    row.count += 1;
    row.magnitudeSum =
        static_cast<float>(row.magnitudeSum + weight * std::sqrt(eps * eps + sigma * sigma));
    row.angleSum = static_cast<float>(row.angleSum + weight * angle);
    row.weightSum = static_cast<float>(static_cast<double>(row.weightSum) + weight);
    if (permittivity < 0.0f || conductivity < 0.0f || weight < 0.0f) row.negativeInput = true;
}

void accumulate(std::vector<FrequencyRow>& rows, const ResultBuffer& buffer, float weight,
                bool fittedOnly) {
    for (FrequencyRow& row : rows) {
        const ResultPlace place = placeInResults(buffer, row.frequency);
        if (place.upper < 0) continue;
        if (fittedOnly && restsOnUnfitRecord(buffer, place)) continue;
        float permittivity = 0.0f;
        float conductivity = 0.0f;
        interpolateAt(buffer, place, permittivity, conductivity);
        addValue(row, permittivity, conductivity, weight);
    }
}

}  // namespace

void accumulateMeasurement(std::vector<FrequencyRow>& rows, const ResultBuffer& buffer,
                           float weight) {
    accumulate(rows, buffer, weight, false);
}

void accumulateFittedValues(std::vector<FrequencyRow>& rows, const ResultBuffer& buffer,
                            float weight) {
    accumulate(rows, buffer, weight, true);
}

std::vector<float> frequenciesOnUnfitRecords(const std::vector<float>& frequencies,
                                             const ResultBuffer& buffer) {
    std::vector<float> spoiled;
    for (const float frequency : frequencies)
        if (restsOnUnfitRecord(buffer, placeInResults(buffer, frequency)))
            spoiled.push_back(frequency);
    return spoiled;
}

int unfitRecordCount(const ResultBuffer& buffer) {
    int count = 0;
    for (int i = 0; i <= buffer.lastIndex; ++i) count += buffer.unfit[i] != 0 ? 1 : 0;
    return count;
}

namespace {

// The mean angle A. Each arctangent of non-negative inputs lies within 0 … π/2,
// but π/2 rounded to single precision is slightly larger than π/2, and so is
// the sum of several of them over the weight sum: for those inputs A is held
// at π/2. Negative inputs and weights keep the plain quotient.
double averageAngle(const FrequencyRow& row) {
    const double angle = static_cast<double>(row.angleSum) / row.weightSum;
    constexpr double quarterTurn = std::numbers::pi / 2;
    return !row.negativeInput && angle > quarterTurn ? quarterTurn : angle;
}

}  // namespace

float averagePermittivity(const FrequencyRow& row) {
    const double magnitude = static_cast<double>(row.magnitudeSum) / row.weightSum;
    return static_cast<float>(magnitude * std::sin(averageAngle(row)));
}

float averageConductivity(const FrequencyRow& row) {
    const double magnitude = static_cast<double>(row.magnitudeSum) / row.weightSum;
    return static_cast<float>(magnitude * std::cos(averageAngle(row)));
}

}  // namespace zav
