// Inline e^a and combined sine and cosine for the model's inner loop. The fit
// evaluates the line model some tens to hundreds of times per point; inlining
// these and evaluating both functions without a library call roughly halves
// that cost. Both agree with the C library to about one unit in the last place
// in the ranges handled here and defer to it outside them (including NaN).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fastmath {

// x rounded to the nearest integer (ties to even), for |x| < 2^51.
inline double roundNearest(double x) {
    constexpr double shifter = 6755399441055744.0;  // 1.5 * 2^52
    return (x + shifter) - shifter;
}

// e^a: Taylor series to the twelfth power on |r| <= ln2/2 after a = k ln2 + r.
inline double exp(double a) {
    if (!(std::fabs(a) <= 700.0)) return std::exp(a);
    constexpr double invLn2 = 1.4426950408889634;
    constexpr double ln2High = 6.93147180369123816490e-01;  // exact times any k here
    constexpr double ln2Low = 1.90821492927058770002e-10;
    const double k = roundNearest(a * invLn2);
    const double r = (a - k * ln2High) - k * ln2Low;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double q0 = (1.0 + r) + r2 * (1.0 / 2 + r * (1.0 / 6));
    const double q1 = (1.0 / 24 + r * (1.0 / 120)) + r2 * (1.0 / 720 + r * (1.0 / 5040));
    const double q2 =
        (1.0 / 40320 + r * (1.0 / 362880)) + r2 * (1.0 / 3628800 + r * (1.0 / 39916800));
    const double sum = q0 + r4 * q1 + r8 * (q2 + r4 * (1.0 / 479001600));
    const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(k) + 1023)
                               << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return sum * scale;
}

// sin x and cos x: reduction by pi/2 in two parts, then the classic minimax
// polynomials of degree 13 and 14 on |r| <= pi/4.
inline void sinCos(double x, double& sine, double& cosine) {
    if (!(std::fabs(x) <= 1e5)) {
        sine = std::sin(x);
        cosine = std::cos(x);
        return;
    }
    constexpr double invHalfPi = 6.36619772367581382433e-01;
    constexpr double halfPiHigh = 1.57079632673412561417e+00;  // 33 bits: k*halfPiHigh exact
    constexpr double halfPiLow = 6.07710050650619224932e-11;
    const double k = roundNearest(x * invHalfPi);
    const double r = (x - k * halfPiHigh) - k * halfPiLow;
    const double z = r * r;
    const double z2 = z * z;
    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                     c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                     c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;
    const double ps = (s1 + z * s2) + z2 * ((s3 + z * s4) + z2 * (s5 + z * s6));
    const double pc = (c1 + z * c2) + z2 * ((c3 + z * c4) + z2 * (c5 + z * c6));
    const double s = r + (r * z) * ps;
    const double c = (1.0 - 0.5 * z) + z2 * pc;
    switch (static_cast<std::int64_t>(k) & 3) {
        case 0:
            sine = s;
            cosine = c;
            break;
        case 1:
            sine = c;
            cosine = -s;
            break;
        case 2:
            sine = -s;
            cosine = -c;
            break;
        default:
            sine = -c;
            cosine = s;
            break;
    }
}

}  // namespace fastmath
