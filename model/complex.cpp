// Polar form and the rounding and power helpers; the complex arithmetic
// itself is inline in the header.
#include "model/complex.h"

#include <cmath>
#include <cstdint>

namespace vok {

Complex polarToComplex(double magnitude, double angleRadians) {
    double s;
    double c;
    modelSinCos(angleRadians, s, c);
    return {magnitude * c, magnitude * s};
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

}  // namespace vok
