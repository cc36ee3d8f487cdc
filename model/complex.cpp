// Complex arithmetic of the probe model and the sample conversion, and the
// rounding and power helpers.
#include "model/complex.h"

#include <cmath>
#include <cstdint>

Complex complexMultiply(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + b.re * a.im};
}

Complex complexDivide(Complex a, Complex b) {
    // One reciprocal multiplied in; no scaling, so overflow shows as inf/NaN.
    const double n = 1.0 / (b.re * b.re + b.im * b.im);
    return {(b.im * a.im + b.re * a.re) * n, (a.im * b.re - a.re * b.im) * n};
}

Complex complexCoth(Complex z, double L) {
    const double e = std::exp(z.re * L);
    const double f = 1.0 / e;
    const double theta = z.im * L;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double p = e + f;
    const double m = e - f;
    // 2cosh(Lz) over 2sinh(Lz); exp overflow gives inf - inf = NaN, never +-1.
    return complexDivide({c * p, s * m}, {c * m, s * p});
}

RootPair complexRootPair(Complex z, double k) {
    const double r = std::sqrt(z.re * z.re + z.im * z.im);
    const double g = std::sqrt(r - z.im);
    const double h = std::sqrt(r + z.im);
    // The sign bit, not a comparison, so that -0.0 picks the negative branch.
    const double sign = std::signbit(z.re) ? -1.0 : 1.0;
    const double q = k / r;
    return {{g, sign * h}, {q * sign * h, q * g}};
}

Complex complexParallelReactance(Complex z, double X) {
    return complexDivide({-z.im * X, z.re * X}, {z.re, z.im + X});
}

Complex polarToComplex(double magnitude, double angleRadians) {
    return {magnitude * std::cos(angleRadians), magnitude * std::sin(angleRadians)};
}

std::int32_t roundToInt(double x) {
    // Out of range and NaN give the processor's "integer indefinite" value
    // instead of an undefined conversion.
    const double n = std::nearbyint(x);
    if (!(n >= -2147483648.0 && n <= 2147483647.0)) return INT32_MIN;
    return static_cast<std::int32_t>(n);
}

std::int32_t floorToInt(float x) {
    const std::int32_t n = roundToInt(x);
    return x < static_cast<double>(n) ? n - 1 : n;
}

std::int32_t ceilToInt(float x) {
    const std::int32_t n = roundToInt(x);
    return static_cast<double>(n) < x ? n + 1 : n;
}

double power(double x, double y) {
    // Equal to 2^(y*log2 x) without the rounding of the product in double.
    return std::pow(x, y);
}
