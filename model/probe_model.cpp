// Transmission-line model of the buried rods and removal of the connection
// effects from a measured impedance.
#include "model/probe_model.h"

#include <cmath>

// Two model evaluations at once in SSE2 registers, unless the build routes the
// model through the C library's functions (VOK_LIBC_MATH).
#if defined(__SSE2__) && !defined(VOK_LIBC_MATH)
#define VOK_PACKED_MODEL 1
#include <emmintrin.h>
#endif

namespace vok {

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

// Large and NaN results become 9999.9; a negative frequency (a table may hold
// one) turns the loss tangent and skin depth negative, and their magnitude is
// limited alike so that no infinity reaches the panel or the plot.
double clampResult(double value) {
    if (value > clamp || std::isnan(value)) return resultClamp;
    if (value < -clamp) return -resultClamp;
    return value;
}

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
        isWire(geometry.conductorKind)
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

#if defined(VOK_PACKED_MODEL)
// fitError at two points in the two lanes of SSE2 registers: the same
// operations in the same order as lineImpedance with fastmath::exp and
// fastmath::sinCos and their named constants, so each lane's result equals the
// scalar one bit for bit.
// Returns false, leaving error untouched, when a lane falls outside the range
// of the inline exp or sine/cosine; the caller then takes the scalar path.
bool fitErrorPairPacked(const FrequencyContext& context, const double x[2], const double y[2],
                        double error[2]) {
    using namespace fastmath;
    const __m128d signMask = _mm_set1_pd(-0.0);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d shifter = _mm_set1_pd(roundingShifter);
    const __m128d vx = _mm_loadu_pd(x);
    const __m128d vy = _mm_loadu_pd(y);

    // complexRootPair
    const __m128d r = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(vx, vx), _mm_mul_pd(vy, vy)));
    const __m128d g = _mm_sqrt_pd(_mm_sub_pd(r, vy));
    const __m128d h = _mm_sqrt_pd(_mm_add_pd(r, vy));
    const __m128d sign = _mm_or_pd(_mm_and_pd(vx, signMask), one);  // +-1 from the sign bit
    const __m128d q = _mm_div_pd(_mm_set1_pd(context.rootScale), r);
    const __m128d signedH = _mm_mul_pd(sign, h);
    const __m128d companionRe = _mm_mul_pd(_mm_mul_pd(q, sign), h);
    const __m128d companionIm = _mm_mul_pd(q, g);

    // Arguments of complexCoth and the fast-range test.
    const __m128d lineScale = _mm_set1_pd(context.lineScale);
    const __m128d a = _mm_mul_pd(g, lineScale);
    const __m128d theta = _mm_mul_pd(signedH, lineScale);
    const __m128d inRange =
        _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(signMask, a), _mm_set1_pd(expFastLimit)),
                   _mm_cmple_pd(_mm_andnot_pd(signMask, theta), _mm_set1_pd(sinCosFastLimit)));
    if (_mm_movemask_pd(inRange) != 3) return false;

    // fastmath::exp(a)
    const __m128d expShifted = _mm_add_pd(_mm_mul_pd(a, _mm_set1_pd(invLn2)), shifter);
    const __m128d ke = _mm_sub_pd(expShifted, shifter);
    const __m128d re = _mm_sub_pd(_mm_sub_pd(a, _mm_mul_pd(ke, _mm_set1_pd(ln2High))),
                                  _mm_mul_pd(ke, _mm_set1_pd(ln2Low)));
    const __m128d r2 = _mm_mul_pd(re, re);
    const __m128d r4 = _mm_mul_pd(r2, r2);
    const __m128d r8 = _mm_mul_pd(r4, r4);
    const auto c = [](double v) { return _mm_set1_pd(v); };
    const auto madd = [](__m128d u, __m128d v, __m128d w) {
        return _mm_add_pd(u, _mm_mul_pd(v, w));
    };
    const __m128d q0 = madd(_mm_add_pd(one, re), r2, madd(c(expTerm2), re, c(expTerm3)));
    const __m128d q1 =
        madd(madd(c(expTerm4), re, c(expTerm5)), r2, madd(c(expTerm6), re, c(expTerm7)));
    const __m128d q2 =
        madd(madd(c(expTerm8), re, c(expTerm9)), r2, madd(c(expTerm10), re, c(expTerm11)));
    const __m128d sum =
        _mm_add_pd(_mm_add_pd(q0, _mm_mul_pd(r4, q1)), _mm_mul_pd(r8, madd(q2, r4, c(expTerm12))));
    // (k + 1023) << 52; the shifter's own bits vanish in the shift.
    const __m128i scaleBits = _mm_slli_epi64(
        _mm_add_epi64(_mm_castpd_si128(expShifted), _mm_set1_epi64x(exponentBias)), 52);
    const __m128d e = _mm_mul_pd(sum, _mm_castsi128_pd(scaleBits));

    // fastmath::sinCos(theta)
    const __m128d trigShifted = _mm_add_pd(_mm_mul_pd(theta, _mm_set1_pd(invHalfPi)), shifter);
    const __m128d kt = _mm_sub_pd(trigShifted, shifter);
    const __m128d rt = _mm_sub_pd(_mm_sub_pd(theta, _mm_mul_pd(kt, _mm_set1_pd(halfPiHigh))),
                                  _mm_mul_pd(kt, _mm_set1_pd(halfPiLow)));
    const __m128d z = _mm_mul_pd(rt, rt);
    const __m128d z2 = _mm_mul_pd(z, z);
    const __m128d ps =
        madd(madd(c(sineTerm1), z, c(sineTerm2)), z2,
             madd(madd(c(sineTerm3), z, c(sineTerm4)), z2, madd(c(sineTerm5), z, c(sineTerm6))));
    const __m128d pc = madd(
        madd(c(cosineTerm1), z, c(cosineTerm2)), z2,
        madd(madd(c(cosineTerm3), z, c(cosineTerm4)), z2, madd(c(cosineTerm5), z, c(cosineTerm6))));
    const __m128d sr = _mm_add_pd(rt, _mm_mul_pd(_mm_mul_pd(rt, z), ps));
    const __m128d cr =
        _mm_add_pd(_mm_sub_pd(one, _mm_mul_pd(c(cosineHalf), z)), _mm_mul_pd(z2, pc));
    // Quadrant k & 3 from the low bits: odd swaps sine and cosine; bit 1 of k
    // negates the sine, bit 1 of k + 1 the cosine.
    const __m128i quadrant = _mm_castpd_si128(trigShifted);
    const __m128i oddBit = _mm_slli_epi64(quadrant, 63);
    const __m128d odd =
        _mm_castsi128_pd(_mm_shuffle_epi32(_mm_srai_epi32(oddBit, 31), _MM_SHUFFLE(3, 3, 1, 1)));
    const __m128d sineFlip = _mm_castsi128_pd(_mm_slli_epi64(_mm_srli_epi64(quadrant, 1), 63));
    const __m128d cosineFlip = _mm_castsi128_pd(
        _mm_slli_epi64(_mm_srli_epi64(_mm_add_epi64(quadrant, _mm_set1_epi64x(1)), 1), 63));
    const __m128d sine =
        _mm_xor_pd(_mm_or_pd(_mm_and_pd(odd, cr), _mm_andnot_pd(odd, sr)), sineFlip);
    const __m128d cosine =
        _mm_xor_pd(_mm_or_pd(_mm_and_pd(odd, sr), _mm_andnot_pd(odd, cr)), cosineFlip);

    // complexCoth: 2cosh / 2sinh by complexDivide, then complexMultiply by the companion.
    const __m128d f = _mm_div_pd(one, e);
    const __m128d p = _mm_add_pd(e, f);
    const __m128d m = _mm_sub_pd(e, f);
    const __m128d numRe = _mm_mul_pd(cosine, p);
    const __m128d numIm = _mm_mul_pd(sine, m);
    const __m128d denRe = _mm_mul_pd(cosine, m);
    const __m128d denIm = _mm_mul_pd(sine, p);
    const __m128d n =
        _mm_div_pd(one, _mm_add_pd(_mm_mul_pd(denRe, denRe), _mm_mul_pd(denIm, denIm)));
    const __m128d tRe =
        _mm_mul_pd(_mm_add_pd(_mm_mul_pd(denIm, numIm), _mm_mul_pd(denRe, numRe)), n);
    const __m128d tIm =
        _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(numIm, denRe), _mm_mul_pd(numRe, denIm)), n);
    const __m128d mRe = _mm_sub_pd(_mm_mul_pd(tRe, companionRe), _mm_mul_pd(tIm, companionIm));
    const __m128d mIm = _mm_add_pd(_mm_mul_pd(tRe, companionIm), _mm_mul_pd(companionRe, tIm));

    const __m128d dr = _mm_sub_pd(mRe, _mm_set1_pd(context.target.re));
    const __m128d di = _mm_sub_pd(mIm, _mm_set1_pd(context.target.im));
    _mm_storeu_pd(error, _mm_add_pd(_mm_mul_pd(dr, dr), _mm_mul_pd(di, di)));
    return true;
}
#endif

}  // namespace

Complex modelImpedance(const FrequencyContext& context, double x, double y) {
    return lineImpedance(context, x, y);
}

double fitError(const FrequencyContext& context, double x, double y) {
    return squaredDistance(lineImpedance(context, x, y), context.target);
}

void fitErrorPair(const FrequencyContext& context, const double x[2], const double y[2],
                  double error[2]) {
#if defined(VOK_PACKED_MODEL)
    if (fitErrorPairPacked(context, x, y, error)) return;
#endif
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
    const double t =
        clampResult((conductivityMsPerM * msPerMOverEpsilon0) / (omega * permittivity));
    const double r = std::sqrt(t * t + 1.0);
    const double electricalLength =
        (std::sqrt(permittivity * r) * line.effectiveLength + geometry.exposedLength) *
        (mhzToInverseWavelength * context.frequency);
    result.beyondQuarterWave = electricalLength > 0.25 ? -1 : 0;
    const double unit = geometry.metricUnits != 0 ? 1.0 : feetPerMetre;
    const double depth = unit / (std::sqrt((r - 1.0) * (halfEpsilon0Mu0 * permittivity)) * omega);
    result.lossTangent = static_cast<float>(t);
    result.skinDepth = static_cast<float>(clampResult(depth));
    return result;
}

Complex probeInputImpedance(const ProbeGeometry& geometry, double frequencyMhz, double permittivity,
                            double conductivityMsPerM) {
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

}  // namespace vok
