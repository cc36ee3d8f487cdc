// Complex numbers and the few numeric helpers that the probe model, the sample
// conversion and the display code are written in.
#pragma once

#include <cmath>
#include <cstdint>

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

// root = sqrt(2j*z); companion = 2j*k/root (see complexRootPair).
struct RootPair {
    Complex root;
    Complex companion;
};

Complex complexMultiply(Complex a, Complex b);
Complex complexDivide(Complex a, Complex b);
// coth(L*z); not finite when e^|z.re*L| leaves the double range.
Complex complexCoth(Complex z, double L);
RootPair complexRootPair(Complex z, double k);
// z in parallel with a pure reactance X (ohms): (jX*z)/(z + jX).
Complex complexParallelReactance(Complex z, double X);
Complex polarToComplex(double magnitude, double angleRadians);

// Nearest integer, ties to even.
std::int32_t roundToInt(double x);
std::int32_t floorToInt(float x);
std::int32_t ceilToInt(float x);
// exp2(t), 2 to the power t (0 on underflow), is the C library's, from <cmath>;
// a second global exp2(double) would clash with its C linkage.
// x to the power y, for x > 0.
double power(double x, double y);
