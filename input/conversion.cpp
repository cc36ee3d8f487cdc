/*
 * Provides the steps that turn measured samples into impedances in ohms and store them for
 * display. A magnitude-form pair becomes a complex number. S-parameters give an impedance through
 * a one-port or two-port formula, and Z or Y data are normalised, converted to S, or turned into
 * an impedance directly. suppressCommonMode removes the admittance of a scaled and turned
 * companion impedance, and clampImpedance bounds the result. storeComponents writes a point as
 * real/imaginary or magnitude/phase, carrying the phase-unwrapping offset inside the curve pair
 * from one call to the next.
 */
#include "input/conversion.h"

#include <cmath>

namespace vok {

namespace {

constexpr double pi = 3.14159265358979;
constexpr double degreesPerRadian = 57.29577951308238;

}  // namespace

Complex toRectangular(Complex pair, DataFormat format) {
    const double magnitude =
        format == DataFormat::DecibelAngle ? std::pow(10.0, pair.re * 0.05) : pair.re;
    // The second value is an angle in degrees in every format, turned to radians here; 90 gives
    // pi/2.
    const double angle = pi * pair.im / 180;
    return polarToComplex(magnitude, angle);
}

Complex reflectionToImpedance(Complex s11, Complex s21, Complex s12, Complex s22, CmMode cmMode,
                              double referenceImpedance) {
    Complex n;
    Complex d;
    if (cmMode == CmMode::TwoPortSeries) {
        // (1 + S11)(1 + S22) - S21 S12 over S21 + S12: the B entry of the chain
        // matrix with the two transmissions averaged.
        const Complex u = complexMultiply(s11, s22);
        const Complex t = complexMultiply(s21, s12);
        n.re = ((u.re + s22.re) + (1 - t.re)) + s11.re;
        n.im = (u.im + s22.im) + (s11.im - t.im);
        d = {s21.re + s12.re, s21.im + s12.im};
    } else if (cmMode == CmMode::TwoPortTransmission) {
        // With S21 = S12 = s, d = 2s and n = 4 - 4s, so z = 2(1 - s)/s. For example, s = 0.5 gives
        // z = 2, which is 100 ohms against 50.
        d = {s21.re + s12.re, s21.im + s12.im};
        n = {4 - 2 * d.re, -2 * d.im};
    } else {
        // One port: z = (1 + S11)/(1 - S11). S11 = 0 gives R itself, and S11 = 1/3 gives
        // (4/3)/(2/3) = 2, which is 2R.
        n = {1 + s11.re, s11.im};
        d = {1 - s11.re, -s11.im};
    }
    const Complex z = complexDivide(n, d);
    return {z.re * referenceImpedance, z.im * referenceImpedance};
}

Complex normalisedToReflection(Complex value, NetworkParameter parameter) {
    // S = (z - 1)/(z + 1) = (1 - y)/(1 + y).
    const Complex n{value.re - 1, value.im};
    const Complex d{value.re + 1, value.im};
    const Complex s = complexDivide(n, d);
    // z = 3 gives S = 2/4 = 0.5, while y = 3 gives -0.5.
    return parameter == NetworkParameter::Y ? Complex{-s.re, -s.im} : s;
}

Complex normalisedToImpedance(Complex value, NetworkParameter parameter,
                              double referenceImpedance) {
    // A normalised y is inverted into a normalised z before scaling; y = 0.5 gives z = 2, which is
    // 100 ohms against 50.
    const Complex z = parameter == NetworkParameter::Y ? complexDivide({1, 0}, value) : value;
    return {z.re * referenceImpedance, z.im * referenceImpedance};
}

Complex normalise(Complex value, NetworkParameter parameter, double referenceImpedance) {
    // Admittance scales up with R and impedance scales down: 0.02 S against 50 ohms gives y = 1,
    // and 100 ohms gives z = 2.
    if (parameter == NetworkParameter::Y)
        return {value.re * referenceImpedance, value.im * referenceImpedance};
    return {value.re / referenceImpedance, value.im / referenceImpedance};
}

Complex unnormalisedToImpedance(Complex value, NetworkParameter parameter) {
    return parameter == NetworkParameter::Y ? complexDivide({1, 0}, value) : value;
}

void matrixToScattering(NetworkParameter parameter, Complex& p11, Complex& p21, Complex& p12,
                        Complex& p22) {
    // For Z: with a = z11 + 1, d = z22 + 1 and the determinant
    // D = a d - z12 z21, S11 = ((z11 - 1) d - z12 z21)/D,
    // S22 = (a (z22 - 1) - z12 z21)/D, S12 = 2 z12/D, S21 = 2 z21/D.
    // Y is the same with y for z and every S negated: (1 - y)(1 + y)^-1 is
    // -(y - 1)(y + 1)^-1.
    const Complex a{p11.re + 1, p11.im};
    const Complex d{p22.re + 1, p22.im};
    const Complex am{p11.re - 1, p11.im};
    const Complex dm{p22.re - 1, p22.im};
    const Complex cross = complexMultiply(p12, p21);
    const Complex ad = complexMultiply(a, d);
    const Complex determinant{ad.re - cross.re, ad.im - cross.im};
    const Complex n11 = complexMultiply(am, d);
    const Complex n22 = complexMultiply(a, dm);
    // The Y form differs only by this overall sign, applied to each quotient.
    const double sign = parameter == NetworkParameter::Y ? -1 : 1;
    const auto over = [&](Complex n) {
        const Complex q = complexDivide(n, determinant);
        return Complex{sign * q.re, sign * q.im};
    };
    const Complex s11 = over({n11.re - cross.re, n11.im - cross.im});
    const Complex s22 = over({n22.re - cross.re, n22.im - cross.im});
    const Complex s12 = over({2 * p12.re, 2 * p12.im});
    const Complex s21 = over({2 * p21.re, 2 * p21.im});
    // The results are written back only after all four are computed, because every formula reads
    // the original p values through the references.
    p11 = s11;
    p21 = s21;
    p12 = s12;
    p22 = s22;
}

Complex suppressCommonMode(Complex z, Complex companion, float cmGain, float cmPhase) {
    // Scaling the magnitude and adding cmPhase to the angle applies the gain and the turn as one
    // complex factor.
    const double magnitude =
        std::sqrt(companion.re * companion.re + companion.im * companion.im) * cmGain;
    const double angle = std::atan2(companion.im, companion.re) + cmPhase;
    const Complex zc = polarToComplex(magnitude, angle);
    const Complex d{zc.re - z.re, zc.im - z.im};
    // Z Zc/(Zc - Z) equals 1/(1/Z - 1/Zc). With Z = 100, Zc = 400, gain 1 and phase 0, this gives
    // 40000/300, about 133 ohms.
    return complexDivide(complexMultiply(z, zc), d);
}

Complex clampImpedance(Complex z) {
    // The negated test also catches NaN, which fails every comparison, so a NaN real part becomes
    // 0.
    if (!(z.re >= 0)) {
        z.re = 0;
    } else if (z.re > impedanceLimit) {
        z.re = impedanceLimit;
    }
    // A NaN imaginary part fails both tests here and lands at -impedanceLimit.
    if (!(std::fabs(z.im) <= impedanceLimit)) z.im = z.im > 0 ? impedanceLimit : -impedanceLimit;
    return z;
}

void storeComponents(Complex value, CurvePair& pair, int& wrapFlag, int index,
                     ComponentMode componentMode) {
    if (componentMode == ComponentMode::RealImaginary) {
        pair.first[index] = static_cast<float>(value.re);
        pair.second(index) = static_cast<float>(value.im);
        return;
    }
    pair.first[index] = static_cast<float>(std::sqrt(value.re * value.re + value.im * value.im));
    // atan2 gives degrees in -180 ... 180. The turn has the sign of the angle, so subtracting it
    // moves the angle toward the other side of the ±180 seam; an angle of exactly 0 never counts
    // as a wrap.
    const float theta = static_cast<float>(std::atan2(value.im, value.re) * degreesPerRadian);
    const float turn = theta > 0 ? 360.0f : theta < 0 ? -360.0f : 0.0f;
    // Slot -1 of the second curve holds the whole turns added so far, and every new angle is
    // shifted by it before it is stored and compared.
    const float y = theta + pair.second(-1);
    pair.second(index) = y;
    const float previous = pair.second(index - 1);
    // With a previous point at 170, theta = -170 and an offset of 0, the turn is -360. |(-170) +
    // 360 - 170| = 20 beats |(-170) - 170| = 340, so this counts as a wrap. The offset becomes 360
    // and the point is stored as 190.
    if (std::fabs(y - turn - previous) < std::fabs(y - previous)) {
        wrapFlag = -1;
        // In the other magnitude form only wrapFlag is set, and the wrapped angle stays as stored.
        if (componentMode == ComponentMode::MagnitudeUnwrappedPhase) {
            pair.second(-1) = pair.second(-1) - turn;
            pair.second(index) = y - turn;
        }
    }
}

}  // namespace vok
