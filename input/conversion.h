// Measured samples to the probe's input impedance: magnitude/angle pairs to
// complex numbers, S-parameters to impedance (one-port, or the series element
// of a two-port), common-mode suppression with a companion measurement,
// limiting to 10^6 ohms, and storing for display as real/imaginary or
// magnitude/phase.
#pragma once

#include <cstdint>

#include "input/load_modes.h"
#include "input/sweep.h"
#include "model/complex.h"

namespace vok {

inline constexpr double impedanceLimit = 1000000.0;  // ohms, per part

// The parameter letter of a Touchstone option line. Z and Y files of version 1
// hold their matrices normalised to the reference impedance R (z = Z/R,
// y = Y*R), those of version 2 in ohms and siemens; G and H (hybrid
// parameters) are not read.
enum class NetworkParameter : std::int8_t { S, Y, Z, G, H };

// Z in ohms or Y in siemens to the normalised z = Z/R or y = Y*R, R in ohms.
Complex normalise(Complex value, NetworkParameter parameter, double referenceImpedance);
// One-port: the impedance in ohms of Z in ohms or Y in siemens.
Complex unnormalisedToImpedance(Complex value, NetworkParameter parameter);

// One-port: the reflection S11 of a normalised impedance z or admittance y.
Complex normalisedToReflection(Complex value, NetworkParameter parameter);
// One-port: the impedance in ohms of a normalised z or y, with R in ohms.
Complex normalisedToImpedance(Complex value, NetworkParameter parameter, double referenceImpedance);
// Two-port: a normalised Z or Y matrix to S-parameters against the same R,
// in place: S = (z - 1)(z + 1)^-1 and S = (1 - y)(1 + y)^-1.
void matrixToScattering(NetworkParameter parameter, Complex& p11, Complex& p21, Complex& p12,
                        Complex& p22);

// pair (a, b) as read in a magnitude form: linear magnitude or dB, angle in degrees.
Complex toRectangular(Complex pair, DataFormat format);

// TwoPortSeries: series element from all four S-parameters (insensitive to
// admittances from either port to ground); TwoPortTransmission: from the
// transmission alone; otherwise the one-port (1 + S11)/(1 - S11). Scaled by
// the reference impedance.
Complex reflectionToImpedance(Complex s11, Complex s21, Complex s12, Complex s22, CmMode cmMode,
                              double referenceImpedance);

// The impedance whose admittance is 1/Z - 1/Zc, with Zc the companion's
// impedance scaled by cmGain and turned by cmPhase (radians).
Complex suppressCommonMode(Complex z, Complex companion, float cmGain, float cmPhase);

// Real part into 0 ... 10^6, imaginary part into -10^6 ... 10^6 (NaN goes to
// 0 and -10^6).
Complex clampImpedance(Complex z);

// Writes point `index` of the pair as real/imaginary or as magnitude and phase
// in degrees, with the phase unwrapped across the points of the load in
// MagnitudeUnwrappedPhase. Sets wrapFlag to -1 when a phase jump of more than
// half a turn against the previous point is met (the magnitude forms).
void storeComponents(Complex value, CurvePair& pair, int& wrapFlag, int index,
                     ComponentMode componentMode);

}  // namespace vok
