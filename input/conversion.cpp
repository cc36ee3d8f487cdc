#include "input/conversion.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979;
constexpr double degreesPerRadian = 57.29577951308238;

}  // namespace

Complex toRectangular(Complex pair, DataFormat format) {
    const double magnitude =
        format == DataFormat::DecibelAngle ? std::pow(10.0, pair.re * 0.05) : pair.re;
    const double angle = pi * pair.im / 180;
    return polarToComplex(magnitude, angle);
}

Complex reflectionToImpedance(Complex s11, Complex s21, Complex s12, Complex s22, int cmMode,
                              double referenceImpedance) {
    Complex n;
    Complex d;
    if (cmMode == -2) {
        // (1 + S11)(1 + S22) - S21 S12 over S21 + S12: the B entry of the chain
        // matrix with the two transmissions averaged.
        const Complex u = complexMultiply(s11, s22);
        const Complex t = complexMultiply(s21, s12);
        n.re = ((u.re + s22.re) + (1 - t.re)) + s11.re;
        n.im = (u.im + s22.im) + (s11.im - t.im);
        d = {s21.re + s12.re, s21.im + s12.im};
    } else if (cmMode == 2) {
        d = {s21.re + s12.re, s21.im + s12.im};
        n = {4 - 2 * d.re, -2 * d.im};
    } else {
        n = {1 + s11.re, s11.im};
        d = {1 - s11.re, -s11.im};
    }
    const Complex z = complexDivide(n, d);
    return {z.re * referenceImpedance, z.im * referenceImpedance};
}

Complex suppressCommonMode(Complex z, Complex companion, float cmGain, float cmPhase) {
    const double magnitude =
        std::sqrt(companion.re * companion.re + companion.im * companion.im) * cmGain;
    const double angle = std::atan2(companion.im, companion.re) + cmPhase;
    const Complex zc = polarToComplex(magnitude, angle);
    const Complex d{zc.re - z.re, zc.im - z.im};
    return complexDivide(complexMultiply(z, zc), d);
}

Complex clampImpedance(Complex z) {
    if (!(z.re >= 0)) {
        z.re = 0;
    } else if (z.re > impedanceLimit) {
        z.re = impedanceLimit;
    }
    if (!(std::fabs(z.im) <= impedanceLimit)) z.im = z.im > 0 ? impedanceLimit : -impedanceLimit;
    return z;
}

void storeComponents(Complex value, CurvePair& pair, int& wrapFlag, int index, int componentMode) {
    if (componentMode == 0) {
        pair.first[index] = static_cast<float>(value.re);
        pair.second(index) = static_cast<float>(value.im);
        return;
    }
    pair.first[index] = static_cast<float>(std::sqrt(value.re * value.re + value.im * value.im));
    const float theta = static_cast<float>(std::atan2(value.im, value.re) * degreesPerRadian);
    const float turn = theta > 0 ? 360.0f : theta < 0 ? -360.0f : 0.0f;
    const float y = theta + pair.second(-1);
    pair.second(index) = y;
    const float previous = pair.second(index - 1);
    if (std::fabs(y - turn - previous) < std::fabs(y - previous)) {
        wrapFlag = -1;
        if (componentMode == 2) {
            pair.second(-1) = pair.second(-1) - turn;
            pair.second(index) = y - turn;
        }
    }
}
