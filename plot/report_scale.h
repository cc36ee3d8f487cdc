// The numbers on the axes of a report figure: round limits and steps of 1, 2,
// 2.5 or 5 times a power of ten for value axes (two of them sharing one set of
// grid lines), decades and their 2 ... 9 multiples for a logarithmic
// frequency axis, and the tick labels' text.
#pragma once

#include <string>
#include <vector>

namespace vok {

// An axis from `low` in `intervals` steps of `step`.
struct LinearScale {
    double low = 0;
    double step = 1;
    int intervals = 1;
    double high() const { return low + step * intervals; }
};

// Widens a range whose ends (nearly) coincide, within a ten-thousandth of
// their size, so that an axis over it has a width and the last digits of
// single-precision values do not fill it: by a tenth of the value on each
// side, or by 1 around 0.
void widenFlatRange(double& lo, double& hi);

// The finest round step s (1, 2, 2.5 or 5 times a power of ten) for which
// `intervals` steps from the multiple of s at or below lo reach hi.
LinearScale scaleWithIntervals(double lo, double hi, int intervals);

// Round scales for two value ranges that share their grid lines: the same
// number of intervals (leastIntervals ... mostIntervals) on both, chosen so
// that the emptier of the two axes is as full as it can be (the most
// intervals among equals).
struct AlignedScales {
    LinearScale left, right;
};
AlignedScales alignedScales(double leftLo, double leftHi, double rightLo, double rightHi,
                            int leastIntervals, int mostIntervals);

// Round scale for one range with at most `mostIntervals` intervals: the finest
// round step that fits.
LinearScale scaleWithAtMost(double lo, double hi, int mostIntervals);

// Tick labels of a linear scale: every value with as many decimals as the step
// needs ("0.25", "0.50"), never "-0".
std::string linearTickLabel(double value, double step);

// A logarithmic axis: d × 10^k with d = 1 ... 9.
struct LogTick {
    double value = 0;
    int digit = 1;     // d; 1 for a decade
    int exponent = 0;  // k
};
// The largest d × 10^k at or below lo and the smallest at or above hi (both
// above 0).
void logLimits(double lo, double hi, double& low, double& high);
// Every d × 10^k from low to high, in increasing order.
std::vector<LogTick> logTicks(double low, double high);
// The label of d × 10^k: "0.3", "2", "100".
std::string logTickLabel(const LogTick& tick);

}  // namespace vok
