// Inline e^a and combined sine and cosine for the model's inner loop. The fit
// evaluates the line model some tens to hundreds of times per point; inlining
// these and evaluating both functions without a library call roughly halves
// that cost. Both agree with the C library to about one unit in the last place
// in the ranges handled here and defer to it outside them (including NaN).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vok {

namespace fastmath {

// Every constant of the two functions has one name here: the packed (SSE2)
// evaluation of the model in model/probe_model.cpp repeats these functions two
// lanes at a time and must use the very same numbers to give the same bits.

// Adding and then subtracting 1.5 * 2^52 rounds x to the nearest integer (ties
// to even) for |x| < 2^51; the sum holds that integer in its low bits.
inline constexpr double roundingShifter = 6755399441055744.0;
// Added to a power of two's exponent to give its bits in a double.
inline constexpr std::int64_t exponentBias = 1023;

// e^a: a = k ln2 + r with |r| <= ln2/2; e^r by its Taylor series to r^12, whose
// coefficient of r^n is expTermN = 1/n!.
inline constexpr double expFastLimit = 700.0;  // |a| beyond this: the C library
inline constexpr double invLn2 = 1.4426950408889634;
inline constexpr double ln2High = 6.93147180369123816490e-01;  // exact times any k here
inline constexpr double ln2Low = 1.90821492927058770002e-10;
inline constexpr double expTerm2 = 1.0 / 2;
inline constexpr double expTerm3 = 1.0 / 6;
inline constexpr double expTerm4 = 1.0 / 24;
inline constexpr double expTerm5 = 1.0 / 120;
inline constexpr double expTerm6 = 1.0 / 720;
inline constexpr double expTerm7 = 1.0 / 5040;
inline constexpr double expTerm8 = 1.0 / 40320;
inline constexpr double expTerm9 = 1.0 / 362880;
inline constexpr double expTerm10 = 1.0 / 3628800;
inline constexpr double expTerm11 = 1.0 / 39916800;
inline constexpr double expTerm12 = 1.0 / 479001600;

// sin x and cos x: x = k pi/2 + r with |r| <= pi/4 and z = r^2, then the
// classic minimax polynomials of degree 13 and 14:
//   sin r = r + r z (sineTerm1 + sineTerm2 z + ... + sineTerm6 z^5)
//   cos r = 1 - cosineHalf z + z^2 (cosineTerm1 + cosineTerm2 z + ... + cosineTerm6 z^5)
inline constexpr double sinCosFastLimit = 1e5;  // |x| beyond this: the C library
inline constexpr double invHalfPi = 6.36619772367581382433e-01;
inline constexpr double halfPiHigh = 1.57079632673412561417e+00;  // 33 bits: k*halfPiHigh exact
inline constexpr double halfPiLow = 6.07710050650619224932e-11;
inline constexpr double sineTerm1 = -1.66666666666666324348e-01;
inline constexpr double sineTerm2 = 8.33333333332248946124e-03;
inline constexpr double sineTerm3 = -1.98412698298579493134e-04;
inline constexpr double sineTerm4 = 2.75573137070700676789e-06;
inline constexpr double sineTerm5 = -2.50507602534068634195e-08;
inline constexpr double sineTerm6 = 1.58969099521155010221e-10;
inline constexpr double cosineHalf = 0.5;
inline constexpr double cosineTerm1 = 4.16666666666666019037e-02;
inline constexpr double cosineTerm2 = -1.38888888888741095749e-03;
inline constexpr double cosineTerm3 = 2.48015872894767294178e-05;
inline constexpr double cosineTerm4 = -2.75573143513906633035e-07;
inline constexpr double cosineTerm5 = 2.08757232129817482790e-09;
inline constexpr double cosineTerm6 = -1.13596475577881948265e-11;

// x rounded to the nearest integer (ties to even), for |x| < 2^51.
inline double roundNearest(double x) {
    return (x + roundingShifter) - roundingShifter;
}

// e^a, the Taylor series summed in pairs of terms.
inline double exp(double a) {
    if (!(std::fabs(a) <= expFastLimit)) return std::exp(a);
    const double k = roundNearest(a * invLn2);
    const double r = (a - k * ln2High) - k * ln2Low;
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const double q0 = (1.0 + r) + r2 * (expTerm2 + r * expTerm3);
    const double q1 = (expTerm4 + r * expTerm5) + r2 * (expTerm6 + r * expTerm7);
    const double q2 = (expTerm8 + r * expTerm9) + r2 * (expTerm10 + r * expTerm11);
    const double sum = q0 + r4 * q1 + r8 * (q2 + r4 * expTerm12);
    const std::uint64_t bits =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(k) + exponentBias) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return sum * scale;
}

// sin x and cos x: reduction by pi/2 in two parts, then the two polynomials.
inline void sinCos(double x, double& sine, double& cosine) {
    if (!(std::fabs(x) <= sinCosFastLimit)) {
        sine = std::sin(x);
        cosine = std::cos(x);
        return;
    }
    const double k = roundNearest(x * invHalfPi);
    const double r = (x - k * halfPiHigh) - k * halfPiLow;
    const double z = r * r;
    const double z2 = z * z;
    const double ps = (sineTerm1 + z * sineTerm2) +
                      z2 * ((sineTerm3 + z * sineTerm4) + z2 * (sineTerm5 + z * sineTerm6));
    const double pc = (cosineTerm1 + z * cosineTerm2) +
                      z2 * ((cosineTerm3 + z * cosineTerm4) + z2 * (cosineTerm5 + z * cosineTerm6));
    const double s = r + (r * z) * ps;
    const double c = (1.0 - cosineHalf * z) + z2 * pc;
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

// The e^a and sine/cosine the model is evaluated with: the inline ones above,
// or, in a build configured with VOK_LIBC_MATH, the C library's (the packed
// evaluation in model/probe_model.cpp is then left out as well). Results that
// move between the two builds show what the inline functions account for.
#if defined(VOK_LIBC_MATH)
inline double modelExp(double a) {
    return std::exp(a);
}
inline void modelSinCos(double x, double& sine, double& cosine) {
    sine = std::sin(x);
    cosine = std::cos(x);
}
#else
inline double modelExp(double a) {
    return fastmath::exp(a);
}
inline void modelSinCos(double x, double& sine, double& cosine) {
    fastmath::sinCos(x, sine, cosine);
}
#endif

}  // namespace vok
