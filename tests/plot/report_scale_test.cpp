// Round numbers of report axes: every scale covers its range with a step of
// 1, 2, 2.5 or 5 times a power of ten and no finer step would, checked over
// seeded random ranges; labels and logarithmic limits on cases.
#include "plot/report_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vok;

namespace {

// True when step is 1, 2, 2.5 or 5 times a power of ten.
bool isRoundStep(double step) {
    // The exponent is the decade of step, so the mantissa normally lies in [1, 10); 10 is also
    // accepted because log10 of an exact power can fall just below the integer and floor one
    // decade too low.
    const double exponent = std::floor(std::log10(step));
    const double mantissa = step / std::pow(10.0, exponent);
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (std::fabs(mantissa - m) < 1e-9 * m) return true;
    return false;
}

// The round step just below `step`.
double roundStepBelow(double step) {
    // The 1e-12 nudge keeps an exact power such as 0.1 in its own decade, with mantissa 1. Traced:
    // 0.1 gives 0.05, 2 gives 1, 2.5 gives 2, 5 gives 2.5.
    const double exponent = std::floor(std::log10(step) + 1e-12);
    const double mantissa = step / std::pow(10.0, exponent);
    const double below = mantissa > 4.9 ? 2.5 : mantissa > 2.4 ? 2 : mantissa > 1.9 ? 1 : 0.5;
    return below * std::pow(10.0, exponent);
}

// True when `intervals` steps from low start at or below lo and reach at or above hi, with a
// billionth of a step of slack for rounding; low 0, step 2.5 and 4 intervals cover 0.3 ... 10 but
// not 0.3 ... 10.1.
bool covers(double low, double step, int intervals, double lo, double hi) {
    const double slack = 1e-9 * step;
    return low <= lo + slack && low + intervals * step >= hi - slack;
}

TEST(ReportScale, EveryScaleIsRoundCoversItsRangeAndNoFinerStepWould) {
    // A fixed seed makes every failure repeat, and the trace below prints the seed and trial
    // needed to rerun it.
    const unsigned seed = 20260303;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> exponent(-6, 6), unit(-1, 1);
    for (int trial = 0; trial < 3000; ++trial) {
        // Size runs from 1e-6 to 1e6. lo lies within plus or minus size and hi up to size above
        // it, so ranges may straddle zero or be nearly flat. The assertion after widenFlatRange
        // requires it to leave lo below hi.
        const double size = std::pow(10.0, exponent(random));
        double lo = unit(random) * size, hi = lo + std::fabs(unit(random)) * size;
        widenFlatRange(lo, hi);
        ASSERT_LT(lo, hi);
        // Between 2 and 8 intervals.
        const int intervals = 2 + static_cast<int>(random() % 7);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial) + ": " +
                     std::to_string(lo) + " ... " + std::to_string(hi));

        const LinearScale scale = scaleWithIntervals(lo, hi, intervals);
        EXPECT_EQ(scale.intervals, intervals);
        EXPECT_TRUE(isRoundStep(scale.step)) << scale.step;
        EXPECT_TRUE(covers(scale.low, scale.step, intervals, lo, hi));
        // The low limit must be a whole multiple of the step, to within a millionth of a step.
        EXPECT_NEAR(scale.low / scale.step, std::round(scale.low / scale.step), 1e-6);
        // The finer round step, from its multiple at or below lo, falls short.
        const double finer = roundStepBelow(scale.step);
        // The 1e-9 keeps a lo that already is a multiple in place: 0.3 / 0.1 is 2.9999999999999996
        // in doubles and would otherwise floor to 2, giving 0.2.
        const double finerLow = std::floor(lo / finer + 1e-9) * finer;
        EXPECT_FALSE(covers(finerLow, finer, intervals, lo, hi)) << "step " << scale.step;

        // Fewer intervals are allowed here, so only roundness and coverage are checked, not that
        // no finer step would do.
        const LinearScale most = scaleWithAtMost(lo, hi, intervals);
        EXPECT_LE(most.intervals, intervals);
        EXPECT_TRUE(isRoundStep(most.step));
        EXPECT_TRUE(covers(most.low, most.step, most.intervals, lo, hi));
    }
}

TEST(ReportScale, TwoAxesShareTheirIntervalsAndEachCoversItsRange) {
    struct Case {
        double leftLo, leftHi, rightLo, rightHi;
        int intervals;
        double leftLow, leftStep, rightLow, rightStep;
    };
    // Permittivity 15 ... 30 and conductivity 5 ... 15: six intervals fill both best.
    const Case cases[] = {{15, 30, 5, 15, 6, 15, 2.5, 4, 2},
                          {10.7, 21.3, 3.9, 15.8, 6, 10, 2, 2.5, 2.5}};
    // First case traced: 15 + 6 × 2.5 reaches 30 and 4 + 6 × 2 = 16 covers 15. Second case: 10 + 6
    // × 2 = 22 and 2.5 + 6 × 2.5 = 17.5.
    for (const Case& c : cases) {
        const AlignedScales scales = alignedScales(c.leftLo, c.leftHi, c.rightLo, c.rightHi, 3, 7);
        EXPECT_EQ(scales.left.intervals, c.intervals);
        EXPECT_EQ(scales.right.intervals, c.intervals);
        EXPECT_DOUBLE_EQ(scales.left.low, c.leftLow);
        EXPECT_DOUBLE_EQ(scales.left.step, c.leftStep);
        EXPECT_DOUBLE_EQ(scales.right.low, c.rightLow);
        EXPECT_DOUBLE_EQ(scales.right.step, c.rightStep);
    }
}

TEST(ReportScale, LabelsCarryTheDecimalsOfTheStepAndNoNegativeZero) {
    struct Case {
        double value, step;
        const char* label;
    };
    // The step sets the decimals: step 0.25 gives two, so 0.5 prints "0.50"; step 2.5 gives one,
    // so 5 prints "5.0"; step 25 gives none. -0.0 and -1e-17 must print without a minus sign.
    const Case cases[] = {{0.25, 0.25, "0.25"}, {0.5, 0.25, "0.50"},     {2.5, 2.5, "2.5"},
                          {5, 2.5, "5.0"},      {75, 25, "75"},          {-0.0, 1, "0"},
                          {-1e-17, 0.1, "0.0"}, {0.003, 0.001, "0.003"}, {-200, 100, "-200"},
                          {1e6, 2e5, "1000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(linearTickLabel(c.value, c.step), c.label);
    }
}

TEST(ReportScale, LogarithmicLimitsAreTheNearestMultiplesOfADecadeOutside) {
    struct Case {
        double lo, hi, low, high;
    };
    // Each limit is a digit 1 to 9 times a power of ten, lo rounded down and hi rounded up: 0.35
    // gives 0.3, 250 gives 300, 9.5 gives 9 and 10.5 gives 20.
    const Case cases[] = {
        {0.3, 300, 0.3, 300},          {0.35, 250, 0.3, 300}, {1, 100, 1, 100},
        {0.5, 100, 0.5, 100},          {9.5, 10.5, 9, 20},    {1e-5, 2e5, 1e-5, 2e5},
        {0.0015, 0.0049, 0.001, 0.005}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " ... " + std::to_string(c.hi));
        double low = 0, high = 0;
        logLimits(c.lo, c.hi, low, high);
        EXPECT_EQ(low, c.low);  // exactly the decimal, not 3 × 0.1
        EXPECT_EQ(high, c.high);
    }
    const std::vector<LogTick> ticks = logTicks(0.3, 300);
    ASSERT_EQ(ticks.size(), 7u + 9 + 9 + 3);  // 0.3 ... 0.9, 1 ... 9, 10 ... 90, 100 ... 300
    EXPECT_EQ(ticks.front().value, 0.3);
    EXPECT_EQ(ticks.back().value, 300);
    // Ticks with digit 1 start a decade: 1, 10 and 100 in 0.3 ... 300.
    int decades = 0;
    for (const LogTick& tick : ticks) decades += tick.digit == 1 ? 1 : 0;
    EXPECT_EQ(decades, 3);
    EXPECT_EQ(logTickLabel(ticks.front()), "0.3");
    EXPECT_EQ(logTickLabel(ticks.back()), "300");
    // A tick built directly: 0.05 keeps both decimals.
    EXPECT_EQ(logTickLabel({0.05, 5, -2}), "0.05");
}

}  // namespace
