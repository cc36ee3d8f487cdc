// The transmission-line model of a two-rod probe in soil: constants derived
// from the probe description once per load, the removal of the connection
// effects (wire or strap, shunt capacitance, exposed rods) from a measured
// impedance, the model impedance of the buried line for a trial shunt
// admittance, and the quantities derived from a fitted permittivity and
// conductivity.
#pragma once

#include <cstdint>

#include "model/complex.h"
#include "model/probe_geometry.h"

namespace vok {

// Upper limit of every stored result (permittivity, conductivity, loss
// tangent, skin depth), as stored in single precision.
inline constexpr float resultClamp = 9999.9f;
// Skin depths are stored in feet when the probe is described in inches.
inline constexpr double feetPerMetre = 3.2808398950131235;

struct LineConstants {
    double capacitanceFactor = 0;    // K: capacitance per metre over the soil's permittivity
    double effectiveLength = 0;      // m, buried length plus the end correction
    double conductorInductance = 0;  // H, L1 of the connecting wire or strap
    double spacingInductance = 0;    // H, L2 = (rodDiameter - rodSpacing) * mu0/2pi
};

struct FrequencyContext {
    double frequency = 0;        // MHz
    double omega = 0;            // rad/s
    double admittanceScale = 0;  // A = eps0*K*omega, S/m per unit of permittivity
    double rootScale = 0;        // kq = sqrt(omega*mu0/K)/sqrt(2)
    double lineScale = 0;        // kl = kq * effective length
    Complex target;              // measured impedance with the connection removed, ohms
};

struct DerivedQuantities {
    float lossTangent = 0;
    float skinDepth = 0;                // metres when metricUnits, else feet
    std::int8_t beyondQuarterWave = 0;  // -1 when the rods exceed a quarter wavelength
};

LineConstants computeLineConstants(const ProbeGeometry& geometry);

// measured: the probe's input impedance in ohms at frequencyMhz.
FrequencyContext prepareFrequency(const ProbeGeometry& geometry, const LineConstants& line,
                                  double frequencyMhz, Complex measured);

// Input impedance of the buried line, open at its far end, for the trial shunt
// admittance x + jy per metre (x = K*sigma in S/m, y = A*permittivity).
Complex modelImpedance(const FrequencyContext& context, double x, double y);

// Squared distance between the model impedance and the target; NaN when the
// model is not finite.
double fitError(const FrequencyContext& context, double x, double y);

// fitError at two independent trial points, computed together so that the
// processor can overlap their arithmetic.
void fitErrorPair(const FrequencyContext& context, const double x[2], const double y[2],
                  double error[2]);

// permittivity and conductivityMsPerM as already clamped by the fit.
DerivedQuantities derivedQuantities(const FrequencyContext& context, const ProbeGeometry& geometry,
                                    const LineConstants& line, double permittivity,
                                    double conductivityMsPerM);

// The impedance an instrument would measure on this probe in soil of the given
// permittivity and conductivity: the model impedance of the buried line with
// the exposed section, spacing inductance, shunt capacitance and conductor
// inductance added in turn. prepareFrequency of the result gives back the
// model impedance as its target.
Complex probeInputImpedance(const ProbeGeometry& geometry, double frequencyMhz, double permittivity,
                            double conductivityMsPerM);

}  // namespace vok
