// Complex operations of the probe model and the rounding and power helpers.
#include "model/complex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace vok;

namespace {

// Fed to roundToInt below, where NaN must give INT32_MIN just like an out-of-range value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Complex, MultiplyDivideAndParallelReactance) {
    // (1+2j)(3-4j) = 3 - 4j + 6j + 8 = 11 + 2j; small integers keep the result exact, hence
    // EXPECT_EQ.
    const Complex product = complexMultiply({1, 2}, {3, -4});
    EXPECT_EQ(product.re, 11);
    EXPECT_EQ(product.im, 2);

    const Complex quotient = complexDivide({1, 0}, {0, 1});
    EXPECT_EQ(quotient.re, 0);
    EXPECT_EQ(quotient.im, -1);

    // Dividing the product by the same factor must give back 1 + 2j, up to rounding.
    const Complex back = complexDivide(product, {3, -4});
    EXPECT_DOUBLE_EQ(back.re, 1);
    EXPECT_DOUBLE_EQ(back.im, 2);

    // 50 ohms in parallel with +j50 ohms.
    const Complex parallel = complexParallelReactance({50, 0}, 50);
    // 50 · j50 / (50 + j50) = j2500 (50 - j50) / 5000 = 25 + j25.
    EXPECT_DOUBLE_EQ(parallel.re, 25);
    EXPECT_DOUBLE_EQ(parallel.im, 25);

    // A zero divisor is not trapped: it propagates as inf/NaN.
    const Complex byZero = complexDivide({1, 1}, {0, 0});
    // The check accepts either an infinite or a NaN real part.
    EXPECT_FALSE(std::isfinite(byZero.re));
}

TEST(Complex, RootPairFollowsTheSignBitOfTheRealPart) {
    // k only scales the companion; the expected roots below depend on z alone.
    const double k = 3;
    struct Case {
        const char* name;
        Complex z;
        Complex root;
        Complex companion;
    };
    // For z = ±0 + j, 2jz = -2, whose roots are ±j√2: +0 must give +j√2 and -0 must give -j√2, so
    // the sign of zero alone picks the root, and the companion 2jk / root is ±3√2. For z = -2, 2jz
    // = -4j = (√2 - j√2)², and the companion is 6j / (√2 - j√2) = -1.5√2 + j1.5√2.
    const Case cases[] = {
        {"+0 + j", {0.0, 1}, {0, std::sqrt(2.0)}, {k * std::sqrt(2.0), 0}},
        {"-0 + j", {-0.0, 1}, {0, -std::sqrt(2.0)}, {-k * std::sqrt(2.0), 0}},
        {"negative real axis",
         {-2, 0},
         {std::sqrt(2.0), -std::sqrt(2.0)},
         {-1.5 * std::sqrt(2.0), 1.5 * std::sqrt(2.0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RootPair pair = complexRootPair(c.z, k);
        EXPECT_DOUBLE_EQ(pair.root.re, c.root.re);
        EXPECT_DOUBLE_EQ(pair.root.im, c.root.im);
        EXPECT_DOUBLE_EQ(pair.companion.re, c.companion.re);
        EXPECT_DOUBLE_EQ(pair.companion.im, c.companion.im);
    }
    // In general root^2 = 2j z and root * companion = 2j k.
    const Complex z{0.3, -1.7};
    const RootPair pair = complexRootPair(z, k);
    const Complex square = complexMultiply(pair.root, pair.root);
    EXPECT_NEAR(square.re, -2 * z.im, 1e-14);
    EXPECT_NEAR(square.im, 2 * z.re, 1e-14);
    const Complex product = complexMultiply(pair.root, pair.companion);
    EXPECT_NEAR(product.re, 0, 1e-14);
    EXPECT_NEAR(product.im, 2 * k, 1e-14);
    // For this z, the root with the non-negative real part is the one returned.
    EXPECT_GE(pair.root.re, 0);

    // z = 0 gives a zero root, so the companion 2jk / root is not finite.
    EXPECT_FALSE(std::isfinite(complexRootPair({0, 0}, k).companion.re));
}

TEST(Complex, CothOfScaledArgument) {
    // Pure imaginary: exactly zero real part and -cot(bL).
    const Complex imaginary = complexCoth({0, 0.7}, 2);
    // coth(j1.4) = -j cot(1.4); the real part is checked for an exact zero, not merely a small
    // value.
    EXPECT_EQ(imaginary.re, 0);
    EXPECT_DOUBLE_EQ(imaginary.im, -1 / std::tan(1.4));

    const Complex general = complexCoth({0.4, -0.3}, 1.5);
    // The argument is scaled by the second parameter: (0.4 - j0.3) · 1.5 = 0.6 - j0.45.
    const double a = 0.6, b = -0.45;  // coth(a+jb) = (sinh 2a - j sin 2b)/(cosh 2a - cos 2b)
    const double d = std::cosh(2 * a) - std::cos(2 * b);
    EXPECT_NEAR(general.re, std::sinh(2 * a) / d, 1e-14);
    EXPECT_NEAR(general.im, -std::sin(2 * b) / d, 1e-14);

    // e^(re*L) beyond the double range: not finite, never taken for +-1.
    EXPECT_TRUE(std::isnan(complexCoth({800, 0.2}, 1).re));
    // A large negative real part must likewise give NaN rather than -1.
    EXPECT_TRUE(std::isnan(complexCoth({-800, 0.2}, 1).re));
}

TEST(Complex, PolarToComplex) {
    const Complex z = polarToComplex(2, std::acos(-1.0) / 6);
    EXPECT_DOUBLE_EQ(z.re, std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(z.im, 1);
}

TEST(NumericHelpers, RoundingTiesToEvenFloorAndCeiling) {
    struct RoundCase {
        double x;
        std::int32_t nearest;
    };
    // Halves go to the even neighbour (0.5 → 0, 2.5 → 2, 3.5 → 4, -2.5 → -2); INT32_MAX is still
    // representable, while NaN and 1e10 fall outside int32 and both give INT32_MIN.
    const RoundCase rounds[] = {{0.5, 0},         {1.5, 2},         {2.5, 2},
                                {3.5, 4},         {-2.5, -2},       {-0.5, 0},
                                {2.4999, 2},      {-3.6, -4},       {2147483647.0, 2147483647},
                                {nan, INT32_MIN}, {1e10, INT32_MIN}};
    for (const auto& c : rounds) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(roundToInt(c.x), c.nearest);
    }
    struct FloorCeilCase {
        float x;
        std::int32_t floor;
        std::int32_t ceil;
    };
    // Floats including halves and negatives: floor rounds down and ceil rounds up, so -0.5 gives
    // -1 and 0, and whole numbers give themselves.
    const FloorCeilCase floorCeil[] = {{-0.5f, -1, 0}, {0.5f, 0, 1},    {3.0f, 3, 3},
                                       {2.5f, 2, 3},   {-2.5f, -3, -2}, {-3.0f, -3, -3}};
    for (const auto& c : floorCeil) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(floorToInt(c.x), c.floor);
        EXPECT_EQ(ceilToInt(c.x), c.ceil);
    }
}

TEST(NumericHelpers, PowersOfTwoAndPositiveBases) {
    EXPECT_EQ(power(92, 0), 1.0);
    EXPECT_DOUBLE_EQ(power(10, 2), 100);
    EXPECT_DOUBLE_EQ(power(1.0292, -3), 1 / (1.0292 * 1.0292 * 1.0292));
    EXPECT_EQ(exp2(10.0), 1024.0);
    EXPECT_DOUBLE_EQ(exp2(-0.5), std::sqrt(0.5));
    // A large negative exponent underflows to exactly 0.
    EXPECT_EQ(exp2(-20000.0), 0.0);
}

}  // namespace
