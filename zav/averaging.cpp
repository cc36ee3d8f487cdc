// Interpolation of vok's result curves and the vector average by length and angle.
#include "zav/averaging.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "zav/number_text.h"

namespace zav {

namespace {

bool isSeparator(char c) {
    return c == ',' || c == '\r' || c == '\n';
}

}  // namespace

void readResults(std::string_view text, ResultBuffer& buffer) {
    buffer.lastIndex = -1;
    float record[3] = {};
    int filled = 0;
    std::size_t at = 0;
    while (at < text.size() && buffer.lastIndex < maxResultPoints - 1) {
        while (at < text.size() && isSeparator(text[at])) ++at;
        if (at >= text.size()) break;
        std::size_t end = at;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        record[filled++] = static_cast<float>(leadingNumber(text.substr(at, end - at)));
        at = end;
        if (filled == 3) {
            ResultPoint& point = buffer.points[++buffer.lastIndex];
            point = {record[0], record[1], record[2]};
            filled = 0;
        }
    }
}

void accumulateMeasurement(std::vector<FrequencyRow>& rows, const ResultBuffer& buffer,
                           float weight) {
    const int k = buffer.lastIndex;
    if (k < 0) return;
    const ResultPoint* points = buffer.points;
    for (FrequencyRow& row : rows) {
        const float f = row.frequency;
        int i = 0;
        while (i <= k && !(f <= points[i].frequency)) ++i;
        if (i > k) continue;  // above every record
        if (i == 0) {
            if (f != points[0].frequency) continue;  // below the first record
            i = 1;                                   // the first interval serves
        }
        if (i > k) continue;  // a single record never contributes

        const ResultPoint& a = points[i - 1];
        const ResultPoint& b = points[i];
        const double span = static_cast<double>(b.frequency) - a.frequency;
        // Two records at the same frequency: take the first rather than divide by zero.
        const double t = span == 0.0 ? 0.0 : (static_cast<double>(f) - a.frequency) / span;
        const float permittivity =
            static_cast<float>((1.0 - t) * a.permittivity + t * b.permittivity);
        const float conductivity =
            static_cast<float>((1.0 - t) * a.conductivity + t * b.conductivity);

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
