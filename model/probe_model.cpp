// Transmission-line model of the buried rods and removal of the connection
// effects from a measured impedance.
#include "model/probe_model.h"

#include <cmath>

namespace {

constexpr double mhzToRadPerSecond = 6283185.30717958;  // 2*pi*1e6
constexpr double epsilon0 = 8.854187812800387e-12;      // F/m
constexpr double mu0 = 1.25663706212e-06;               // H/m
constexpr double inverseRoot2 = 0.7071067811865476;
constexpr double picofarad = 1000000000000.0;
constexpr double lineConstantsPi = 3.14159265358979;  // the fourteen-decimal value
constexpr double mu0Over2Pi = 2.0000000010887533e-07;
constexpr double mu0Over4Pi = 1.0000000005443766e-07;
constexpr double twoOverPi = 0.636619772367582;
constexpr double strapEdgeCoefficient = 0.2235;
constexpr double strapRatioThreshold = 0.01;
constexpr double strapSmallRatioSlope = 2.0943951023931934e-07;
constexpr double msPerMOverEpsilon0 = 112940906.73729698;
constexpr double halfEpsilon0Mu0 = 5.563250280268093e-18;
constexpr double mhzToInverseWavelength = 0.0033356409519815205;  // 1e6/c, 1/m
constexpr double feetPerMetre = 3.2808398950131235;
constexpr double clamp = 9999.9;

// Self-inductance of a round wire of diameter w spanning the rods (length S).
double wireInductance(double S, double w) {
    const double g = std::sqrt(0.5 * w * w + S * S);
    return mu0Over2Pi * (twoOverPi * w + S * std::log(2.0 * (g + S) / w) - g);
}

// Self-inductance of a flat strap of width w and thickness t spanning the rods;
// the correction H depends only on the ratio of the smaller to the larger side.
double strapInductance(double S, double w, double t) {
    double r = t / w;
    if (!(r <= 1.0)) r = 1.0 / r;
    double h;
    if (r > strapRatioThreshold) {
        const double r2 = r * r;
        const double r3 = r2 * r;
        h = 4.5e-11 + 2.0023e-07 * r - 4.4301e-07 * r2 + 7.2418e-07 * r3 - 8.237e-07 * r2 * r2 +
            5.374e-07 * r2 * r3 - 1.46845e-07 * r3 * r3;
    } else {
        h = strapSmallRatioSlope * r;
    }
    return S * ((std::log(2.0 * S / (t + w)) + strapEdgeCoefficient * (t + w) / S) * mu0Over2Pi +
                (mu0Over4Pi - h));
}

double clampResult(double value) { return value > clamp || std::isnan(value) ? resultClamp : value; }

}  // namespace

LineConstants computeLineConstants(const ProbeGeometry& geometry) {
    const double S = geometry.rodSpacing;
    const double d = geometry.rodDiameter;
    const double ratio = S / d;
    LineConstants line;
    // pi / acosh(S/d): capacitance factor of two parallel round conductors; not
    // finite unless S > d.
    line.capacitanceFactor = lineConstantsPi / std::log(ratio + std::sqrt(ratio * ratio - 1.0));
    line.effectiveLength =
        (line.capacitanceFactor * 0.5 / lineConstantsPi) * (S - d) + geometry.buriedLength;
    line.spacingInductance = (d - S) * mu0Over2Pi;
    line.conductorInductance =
        geometry.conductorKind > 0
            ? wireInductance(S, geometry.conductorSize)
            : strapInductance(S, geometry.conductorSize, geometry.strapThickness);
    return line;
}

FrequencyContext prepareFrequency(const ProbeGeometry& geometry, const LineConstants& line,
                                  double frequencyMhz, Complex measured) {
    FrequencyContext context;
    const double k = line.capacitanceFactor;
    const double omega = mhzToRadPerSecond * frequencyMhz;
    context.frequency = frequencyMhz;
    context.omega = omega;
    context.admittanceScale = epsilon0 * k * omega;
    const double s = std::sqrt((mu0 / k) * omega);
    context.rootScale = inverseRoot2 * s;
    context.lineScale = context.rootScale * line.effectiveLength;

    Complex z = measured;
    z.im -= omega * line.conductorInductance;
    if (geometry.shuntCapacitance != 0) {
        // Parallel with +1/(omega C) cancels the capacitor's -j/(omega C).
        z = complexParallelReactance(z, picofarad / (omega * geometry.shuntCapacitance));
    }
    z.im -= omega * line.spacingInductance;
    const double exposed = geometry.exposedLength;
    if (exposed > 0) {
        // The rods above the soil as a lossless line in air: beta = omega/c and
        // z0 = sqrt(mu0/eps0)/K; u = -cot(beta*E).
        const double rootA = std::sqrt(context.admittanceScale);
        const double beta = rootA * s;
        const double z0 = s / rootA;
        const double u = complexCoth({0.0, beta}, exposed).im;
        z = complexDivide({z.re * u * z0, (z.im * u + z0) * z0}, {u * z0 - z.im, z.re});
    }
    context.target = z;
    return context;
}

namespace {

inline Complex lineImpedance(const FrequencyContext& context, double x, double y) {
    const RootPair pair = complexRootPair({x, y}, context.rootScale);
    return complexMultiply(complexCoth(pair.root, context.lineScale), pair.companion);
}

inline double squaredDistance(Complex m, Complex target) {
    const double dr = m.re - target.re;
    const double di = m.im - target.im;
    return dr * dr + di * di;
}

}  // namespace

Complex modelImpedance(const FrequencyContext& context, double x, double y) {
    return lineImpedance(context, x, y);
}

double fitError(const FrequencyContext& context, double x, double y) {
    return squaredDistance(lineImpedance(context, x, y), context.target);
}

void fitErrorPair(const FrequencyContext& context, const double x[2], const double y[2],
                  double error[2]) {
    const Complex first = lineImpedance(context, x[0], y[0]);
    const Complex second = lineImpedance(context, x[1], y[1]);
    error[0] = squaredDistance(first, context.target);
    error[1] = squaredDistance(second, context.target);
}

DerivedQuantities derivedQuantities(const FrequencyContext& context, const ProbeGeometry& geometry,
                                    const LineConstants& line, double permittivity,
                                    double conductivityMsPerM) {
    DerivedQuantities result;
    const double omega = context.omega;
    // sigma/(omega eps0 epsr); epsr = 0 gives inf or NaN, both clamped.
    const double t = clampResult((conductivityMsPerM * msPerMOverEpsilon0) / (omega * permittivity));
    const double r = std::sqrt(t * t + 1.0);
    const double electricalLength =
        (std::sqrt(permittivity * r) * line.effectiveLength + geometry.exposedLength) *
        (mhzToInverseWavelength * context.frequency);
    result.beyondQuarterWave = electricalLength > 0.25 ? -1 : 0;
    const double unit = geometry.metricUnits != 0 ? 1.0 : feetPerMetre;
    const double depth =
        unit / (std::sqrt((r - 1.0) * (halfEpsilon0Mu0 * permittivity)) * omega);
    result.lossTangent = static_cast<float>(t);
    result.skinDepth = static_cast<float>(clampResult(depth));
    return result;
}

Complex probeInputImpedance(const ProbeGeometry& geometry, double frequencyMhz,
                            double permittivity, double conductivityMsPerM) {
    const LineConstants line = computeLineConstants(geometry);
    const FrequencyContext context = prepareFrequency(geometry, line, frequencyMhz, {});
    const double omega = context.omega;
    Complex z = modelImpedance(context, line.capacitanceFactor * (0.001 * conductivityMsPerM),
                               context.admittanceScale * permittivity);
    const double exposed = geometry.exposedLength;
    if (exposed > 0) {
        // Transform up the exposed section: z0 (z - j z0 / u) / (z0 - j z / u), u = -cot(beta E).
        const double s = std::sqrt((mu0 / line.capacitanceFactor) * omega);
        const double rootA = std::sqrt(context.admittanceScale);
        const double beta = rootA * s;
        const double z0 = s / rootA;
        const double u = complexCoth({0.0, beta}, exposed).im;
        z = complexDivide({z0 * z.re * u, z0 * (z.im * u - z0)}, {z0 * u + z.im, -z.re});
    }
    z.im += omega * line.spacingInductance;
    if (geometry.shuntCapacitance != 0) {
        z = complexParallelReactance(z, -picofarad / (omega * geometry.shuntCapacitance));
    }
    z.im += omega * line.conductorInductance;
    return z;
}
