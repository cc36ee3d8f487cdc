// Per-frequency statistics over a series of measurements: the curves that vok
// writes are interpolated at each listed frequency, and (permittivity,
// conductivity) pairs are averaged as vectors, by length and by angle.
#pragma once

#include <cstdint>
#include <vector>

#include "input/result_curve.h"

namespace zav {

using namespace vok;

// The single-precision number nearest to 3.4e38: minima start there, maxima
// at 0, so a maximum never shows less than 0.
inline constexpr float initialMinimum = 3.4e38f;

struct FrequencyRow {
    float frequency = 0.0f;  // MHz
    std::int32_t count = 0;
    float minPermittivity = initialMinimum;
    float maxPermittivity = 0.0f;
    float minConductivity = initialMinimum;
    float maxConductivity = 0.0f;
    float magnitudeSum = 0.0f;  // sum of weight × √(ε² + σ²)
    float angleSum = 0.0f;      // sum of weight × arctan(ε / σ), radians
    float weightSum = 0.0f;
    // True once a contribution had a negative permittivity, conductivity or
    // weight; until then every angle lay within 0 … π/2, and so must their mean.
    bool negativeInput = false;
};

// Interpolates the buffer at every row's frequency (interpolateResults) and
// adds the measurement, with its weight, to the rows it covers. Every value
// counts, also one that rests on a record where no soil fits: the table keeps
// the arithmetic it has always had, and the notes name such rows.
void accumulateMeasurement(std::vector<FrequencyRow>& rows, const ResultBuffer& buffer,
                           float weight);

// The same with only the values that rest on records where some soil fits
// (none marked unfit): the soil that NEC cards may be given.
void accumulateFittedValues(std::vector<FrequencyRow>& rows, const ResultBuffer& buffer,
                            float weight);

// The frequencies, of those given, at which the buffer's value rests on a
// record marked unfit, in the order given.
std::vector<float> frequenciesOnUnfitRecords(const std::vector<float>& frequencies,
                                             const ResultBuffer& buffer);

// Records of the buffer marked unfit.
int unfitRecordCount(const ResultBuffer& buffer);

// Components of the averaged vector: M·sin(A) and M·cos(A) with
// M = magnitudeSum / weightSum and A = angleSum / weightSum. When no input was
// negative, A is at most π/2: the single-precision sums can carry it a hair
// beyond, where the cosine turns negative and an average conductivity of 0
// would print as -0.0. Not finite when the weight sum is 0.
float averagePermittivity(const FrequencyRow& row);
float averageConductivity(const FrequencyRow& row);

}  // namespace zav
