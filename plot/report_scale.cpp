// Round numbers for report axes. Values are formed as d × 10^k or d / 10^-k,
// so that 0.3 is the double nearest to 0.3 and not 3 × 0.1.
#include "plot/report_scale.h"

#include <cmath>
#include <cstdio>

namespace vok {

namespace {

constexpr double roundMantissas[] = {1, 2, 2.5, 5};

double powerOfTen(int exponent) {
    double value = 1;
    for (int k = 0; k < (exponent < 0 ? -exponent : exponent); ++k) value *= 10;
    return value;
}

// m × 10^k, exact where the decimal is.
double scaled(double mantissa, int exponent) {
    return exponent >= 0 ? mantissa * powerOfTen(exponent) : mantissa / powerOfTen(-exponent);
}

// The first exponent whose round steps reach `raw`.
int firstExponent(double raw) {
    return static_cast<int>(std::floor(std::log10(raw))) - 1;
}

// The multiple of step at or below value (a value a hair under a multiple, as
// 0.3 / 0.1 comes out, counts as on it).
double floorToStep(double value, double step) {
    return std::floor(value / step + 1e-9) * step;
}
double ceilToStep(double value, double step) {
    return std::ceil(value / step - 1e-9) * step;
}

// Offers the round steps (1, 2, 2.5 and 5 times a power of ten) from the
// first at or above `raw` upwards to `take`, until it takes one.
template <typename Take>
void takeFirstRoundStep(double raw, Take take) {
    const int first = firstExponent(raw);
    for (int exponent = first; exponent < first + 30; ++exponent)
        for (const double mantissa : roundMantissas) {
            const double step = scaled(mantissa, exponent);
            if (step >= raw * (1 - 1e-12) && take(step)) return;
        }
}

}  // namespace

void widenFlatRange(double& lo, double& hi) {
    // Single-precision results of one value differ in their last digits; a
    // range within a ten-thousandth of the values is one value.
    const double size = std::fmax(std::fabs(lo), std::fabs(hi));
    if (hi - lo > 1e-4 * size && hi > lo) return;
    const double middle = (lo + hi) / 2;
    const double half = middle != 0 ? std::fabs(middle) / 10 : 1;
    lo = middle - half;
    hi = middle + half;
}

LinearScale scaleWithIntervals(double lo, double hi, int intervals) {
    const double raw = (hi - lo) / intervals;
    LinearScale scale{lo, raw, intervals};  // kept only for ends that are not finite
    takeFirstRoundStep(raw, [&](double step) {
        const double low = floorToStep(lo, step);
        if (low + intervals * step < hi - 1e-9 * step) return false;
        scale = {low, step, intervals};
        return true;
    });
    return scale;
}

LinearScale scaleWithAtMost(double lo, double hi, int mostIntervals) {
    const double raw = (hi - lo) / mostIntervals;
    LinearScale scale{lo, raw, mostIntervals};
    takeFirstRoundStep(raw, [&](double step) {
        const double low = floorToStep(lo, step);
        const int intervals = static_cast<int>(std::lround((ceilToStep(hi, step) - low) / step));
        if (intervals > mostIntervals) return false;
        scale = {low, step, intervals < 1 ? 1 : intervals};
        return true;
    });
    return scale;
}

AlignedScales alignedScales(double leftLo, double leftHi, double rightLo, double rightHi,
                            int leastIntervals, int mostIntervals) {
    AlignedScales best;
    double bestFill = -1;
    for (int n = leastIntervals; n <= mostIntervals; ++n) {
        const LinearScale left = scaleWithIntervals(leftLo, leftHi, n);
        const LinearScale right = scaleWithIntervals(rightLo, rightHi, n);
        const double fill =
            std::fmin((leftHi - leftLo) / (n * left.step), (rightHi - rightLo) / (n * right.step));
        if (fill >= bestFill - 1e-9) {  // a tie goes to the finer grid
            bestFill = fill;
            best = {left, right};
        }
    }
    return best;
}

std::string linearTickLabel(double value, double step) {
    int decimals = 0;
    for (double scaledStep = step; decimals < 12; ++decimals, scaledStep *= 10)
        if (std::fabs(scaledStep - std::round(scaledStep)) < 1e-6 * scaledStep) break;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string label = text;
    if (label.find_first_of("123456789") == std::string::npos && label[0] == '-')
        label.erase(0, 1);  // "-0.0" is 0
    return label;
}

void logLimits(double lo, double hi, double& low, double& high) {
    const int loExponent = static_cast<int>(std::floor(std::log10(lo)));
    low = scaled(1, loExponent - 1);
    bool found = false;
    for (int k = loExponent + 1; k >= loExponent - 1 && !found; --k)
        for (int d = 9; d >= 1 && !found; --d)
            if (const double v = scaled(d, k); v <= lo * (1 + 1e-12)) {
                low = v;
                found = true;
            }
    const int hiExponent = static_cast<int>(std::floor(std::log10(hi)));
    high = scaled(1, hiExponent + 2);
    found = false;
    for (int k = hiExponent - 1; k <= hiExponent + 1 && !found; ++k)
        for (int d = 1; d <= 9 && !found; ++d)
            if (const double v = scaled(d, k); v >= hi * (1 - 1e-12)) {
                high = v;
                found = true;
            }
}

std::vector<LogTick> logTicks(double low, double high) {
    std::vector<LogTick> ticks;
    const int first = static_cast<int>(std::floor(std::log10(low))) - 1;
    const int last = static_cast<int>(std::ceil(std::log10(high))) + 1;
    for (int k = first; k <= last; ++k)
        for (int d = 1; d <= 9; ++d) {
            const double v = scaled(d, k);
            if (v >= low * (1 - 1e-12) && v <= high * (1 + 1e-12)) ticks.push_back({v, d, k});
        }
    return ticks;
}

std::string logTickLabel(const LogTick& tick) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", tick.exponent < 0 ? -tick.exponent : 0, tick.value);
    return text;
}

}  // namespace vok
