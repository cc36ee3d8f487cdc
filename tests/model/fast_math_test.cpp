// The inline exponential and sine/cosine of the model's inner loop against the
// C library, across quadrants and the edges of their fast ranges.
#include "model/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vok;

namespace {

TEST(FastMath, ExpMatchesTheLibraryAndOverflowsLikeIt) {
    // About 3900 arguments, from near the underflow edge to just below overflow, each within a
    // relative 1e-15 of std::exp.
    for (double a = -745; a <= 709; a += 0.37) {
        SCOPED_TRACE(a);
        const double expected = std::exp(a);
        EXPECT_NEAR(fastmath::exp(a), expected, 1e-15 * expected);
    }
    EXPECT_EQ(fastmath::exp(0.0), 1.0);
    // Outside that range the results must match the library's: +inf above, exactly 0 far below,
    // and NaN passed through.
    EXPECT_EQ(fastmath::exp(710.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(fastmath::exp(-800.0), 0.0);
    EXPECT_TRUE(std::isnan(fastmath::exp(std::nan(""))));
}

TEST(FastMath, SinCosMatchTheLibraryInEveryQuadrant) {
    const double halfPi = std::acos(-1.0) / 2;
    // Quadrant boundaries, a tiny 1e-300 and large arguments up to 1e12, each also tried negated
    // and shifted; the tolerance is absolute, so results near zero must be almost exact.
    const double points[] = {0.0,        1e-300,           0.3,       halfPi,   2 * halfPi,
                             3 * halfPi, 4 * halfPi + 0.1, 12345.678, 99999.99, 100000.5,
                             1e12};
    for (const double base : points) {
        for (const double x : {base, -base, base + 0.7, -base - 2.2}) {
            SCOPED_TRACE(x);
            double s;
            double c;
            fastmath::sinCos(x, s, c);
            EXPECT_NEAR(s, std::sin(x), 3e-16);
            EXPECT_NEAR(c, std::cos(x), 3e-16);
        }
    }
    double s;
    double c;
    // A NaN input must give NaN for both outputs.
    fastmath::sinCos(std::nan(""), s, c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
}

}  // namespace
