// Complex numbers and the few numeric helpers that the probe model, the sample
// conversion and the display code are written in.
#pragma once

#include <cmath>
#include <cstdint>

#include "model/fast_math.h"

namespace vok {

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

struct RootPair {
    Complex root;
    Complex companion;
};

// The operations of the model's inner loop are inline so that a model
// evaluation compiles to one straight run of arithmetic.

inline Complex complexMultiply(Complex a, Complex b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + b.re * a.im};
}

// One reciprocal multiplied in; no scaling, so overflow shows as inf/NaN.
inline Complex complexDivide(Complex a, Complex b) {
    const double n = 1.0 / (b.re * b.re + b.im * b.im);
    return {(b.im * a.im + b.re * a.re) * n, (a.im * b.re - a.re * b.im) * n};
}

// coth(L*z) as 2cosh/2sinh from e^(L*z.re) and its reciprocal; not finite
// (NaN) when e^|z.re*L| leaves the double range, never +-1.
inline Complex complexCoth(Complex z, double L) {
    const double e = modelExp(z.re * L);
    const double f = 1.0 / e;
    double s;
    double c;
    modelSinCos(z.im * L, s, c);
    const double p = e + f;
    const double m = e - f;
    return complexDivide({c * p, s * m}, {c * m, s * p});
}

// root = sqrt(2j*z) with a non-negative real part, companion = 2j*k/root. The
// sign bit of z.re, not a comparison, picks the branch, so -0.0 counts as
// negative.
inline RootPair complexRootPair(Complex z, double k) {
    const double r = std::sqrt(z.re * z.re + z.im * z.im);
    const double g = std::sqrt(r - z.im);
    const double h = std::sqrt(r + z.im);
    const double sign = std::signbit(z.re) ? -1.0 : 1.0;
    const double q = k / r;
    return {{g, sign * h}, {q * sign * h, q * g}};
}

// z in parallel with a pure reactance X (ohms): (jX*z)/(z + jX).
inline Complex complexParallelReactance(Complex z, double X) {
    return complexDivide({-z.im * X, z.re * X}, {z.re, z.im + X});
}

Complex polarToComplex(double magnitude, double angleRadians);

// Nearest integer, ties to even.
std::int32_t roundToInt(double x);
std::int32_t floorToInt(float x);
std::int32_t ceilToInt(float x);
// exp2(t), 2 to the power t (0 on underflow), is the C library's, from <cmath>;
// a second global exp2(double) would clash with its C linkage.
// x to the power y, for x > 0.
double power(double x, double y);

}  // namespace vok
