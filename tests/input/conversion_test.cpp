// Samples to probe impedance and display columns.
#include "input/conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vok;

namespace {

// Compares the two parts separately, each within the tolerance.
void expectNear(Complex actual, Complex expected, double tolerance) {
    EXPECT_NEAR(actual.re, expected.re, tolerance);
    EXPECT_NEAR(actual.im, expected.im, tolerance);
}

TEST(Conversion, MagnitudeForms) {
    // -6.0206 dB is a magnitude of 0.5, and 90 degrees turns it onto the imaginary axis.
    expectNear(toRectangular({-6.0206, 90}, DataFormat::DecibelAngle), {0, 0.5}, 1e-5);
    expectNear(toRectangular({0.5, 180}, DataFormat::MagnitudeAngle), {-0.5, 0}, 1e-12);
}

TEST(Conversion, OnePortReflectionToImpedance) {
    // Every one-port setting converts alike.
    expectNear(reflectionToImpedance({0, 0}, {}, {}, {}, CmMode::CompanionSuppressed, 50), {50, 0},
               1e-12);
    // As 50(1+G)/(1-G) gives: G = 0.2 yields 50 x 1.2 / 0.8 = 75 ohms, and G = -1 a short.
    expectNear(reflectionToImpedance({0.2, 0}, {}, {}, {}, CmMode::None, 50), {75, 0}, 1e-12);
    expectNear(reflectionToImpedance({-1, 0}, {}, {}, {}, CmMode::CompanionShown, 50), {0, 0},
               1e-12);
    // A perfect open divides by zero; the clamp turns it into the limits.
    const Complex open = reflectionToImpedance({1, 0}, {}, {}, {}, CmMode::CompanionSuppressed, 50);
    EXPECT_FALSE(std::isfinite(open.re));
    expectNear(clampImpedance(open), {0, -impedanceLimit}, 0);
}

TEST(Conversion, TwoPortSeriesElement) {
    // A 100 ohm series resistor between two 50 ohm ports.
    const Complex half{0.5, 0};
    // With all four parameters at 0.5, S11 = Z/(Z+100) and S21 = 100/(Z+100) both hold for Z =
    // 100, so the series and transmission modes must agree.
    expectNear(reflectionToImpedance(half, half, half, half, CmMode::TwoPortSeries, 50), {100, 0},
               1e-12);
    expectNear(reflectionToImpedance(half, half, half, half, CmMode::TwoPortTransmission, 50),
               {100, 0}, 1e-12);
}

TEST(Conversion, CommonModeSuppressionRemovesAParallelPath) {
    const Complex z{30, -40};
    // The reading is the probe in parallel with the companion: the admittance 0.012+0.016j minus
    // 0.006+0.008j leaves 0.006+0.008j, which is 60-80j ohms.
    expectNear(suppressCommonMode(z, {60, -80}, 1, 0), {60, -80}, 1e-9);
    // A nearly open companion removes almost nothing.
    expectNear(suppressCommonMode(z, {1e12, 0}, 1, 0), z, 1e-6);
    // Gain and phase turn the companion before its admittance is removed: a
    // companion of 10 ohms scaled by 3 and turned by 90 degrees is j30 ohms.
    const Complex parallel = complexDivide(complexMultiply(z, {0, 30}), {z.re, z.im + 30});
    expectNear(suppressCommonMode(parallel, {10, 0}, 3, static_cast<float>(M_PI / 2)), z, 1e-5);
}

TEST(Conversion, ClampLimitsEachPart) {
    struct Case {
        Complex in, out;
    };
    const double nan = std::nan("");
    // The rows show real parts held to 0..1e6 and imaginary parts to -1e6..1e6, with a NaN real
    // part becoming 0 and a NaN imaginary part becoming -1e6.
    const Case cases[] = {
        {{-1, 2e6}, {0, 1e6}},     {{2e6, -2e6}, {1e6, -1e6}}, {{nan, nan}, {0, -1e6}},
        {{5, HUGE_VAL}, {5, 1e6}}, {{1e6, -1e6}, {1e6, -1e6}},
    };
    for (const Case& c : cases) expectNear(clampImpedance(c.in), c.out, 0);
}

TEST(Conversion, StoresRealImaginaryOrUnwrappedPhase) {
    auto pair = std::make_unique<CurvePair>();
    const double degrees[] = {170, -170, -150};
    struct Case {
        ComponentMode mode;
        float phases[3];
        int flag;
    };
    // Three points of magnitude 2 at 170, -170 and -150 degrees. The wrapped phase jumps back by
    // 340, while the unwrapped phase adds 360 after the jump to give 190 and 210. The flag ends at
    // -1 in both polar modes and stays 0 otherwise.
    const Case cases[] = {{ComponentMode::RealImaginary, {}, 0},
                          {ComponentMode::MagnitudePhase, {170, -170, -150}, -1},
                          {ComponentMode::MagnitudeUnwrappedPhase, {170, 190, 210}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        *pair = CurvePair{};
        int flag = 0;
        for (int i = 0; i < 3; ++i) {
            const double a = degrees[i] * M_PI / 180;
            const Complex value{2 * std::cos(a), 2 * std::sin(a)};
            storeComponents(value, *pair, flag, i, c.mode);
            if (c.mode == ComponentMode::RealImaginary) {
                EXPECT_EQ(pair->first[i], static_cast<float>(value.re));
                EXPECT_EQ(pair->second(i), static_cast<float>(value.im));
            } else {
                EXPECT_FLOAT_EQ(pair->first[i], 2);
                EXPECT_NEAR(pair->second(i), c.phases[i], 1e-4);
            }
        }
        EXPECT_EQ(flag, c.flag);
    }
}

}  // namespace
