// The probe description as the 32-byte little-endian block of the settings
// file, and the wire gauge formula.
#include "model/probe_geometry.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/complex.h"

namespace vok {

namespace {

// The float's IEEE bit pattern is written least significant byte first, so the stored block is the
// same whatever the host's byte order; out must hold four bytes.
void putFloat(unsigned char* out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The bytes are read back in the order putFloat wrote them, so a round trip returns identical
// bits, NaNs included.
float getFloat(const unsigned char* in) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

}  // namespace

// The seven floats fill offsets 0 to 27 in declaration order, four bytes each, and the four
// one-byte fields fill 28 to 31, exactly probeGeometryBytes.
void packGeometry(const ProbeGeometry& geometry, unsigned char out[probeGeometryBytes]) {
    putFloat(out + 0, geometry.buriedLength);
    putFloat(out + 4, geometry.exposedLength);
    putFloat(out + 8, geometry.rodSpacing);
    putFloat(out + 12, geometry.rodDiameter);
    putFloat(out + 16, geometry.conductorSize);
    putFloat(out + 20, geometry.strapThickness);
    putFloat(out + 24, geometry.shuntCapacitance);
    out[28] = static_cast<unsigned char>(geometry.conductorKind);
    out[29] = static_cast<unsigned char>(geometry.cmGainStep);
    out[30] = static_cast<unsigned char>(geometry.cmPhaseStep);
    out[31] = geometry.metricUnits;
}

ProbeGeometry unpackGeometry(const unsigned char in[probeGeometryBytes]) {
    ProbeGeometry geometry;
    geometry.buriedLength = getFloat(in + 0);
    geometry.exposedLength = getFloat(in + 4);
    geometry.rodSpacing = getFloat(in + 8);
    geometry.rodDiameter = getFloat(in + 12);
    geometry.conductorSize = getFloat(in + 16);
    geometry.strapThickness = getFloat(in + 20);
    geometry.shuntCapacitance = getFloat(in + 24);
    // A stored 254 comes back as -2 (strapByWidth), the byte that the unsigned cast in
    // packGeometry wrote for it.
    geometry.conductorKind = static_cast<std::int8_t>(in[28]);
    geometry.cmGainStep = static_cast<std::int8_t>(in[29]);
    geometry.cmPhaseStep = static_cast<std::int8_t>(in[30]);
    geometry.metricUnits = in[31];
    return geometry;
}

// Gauge 36 gives exponent 0, so 0.000127 m; gauge -3 ("4/0") gives exponent 1, so 0.000127 * 92 =
// 0.011684 m.
double wireDiameterForGauge(double gauge) {
    const double k = 1 / 39.0;
    return 0.000127 * power(92, (36 - gauge) * k);
}

// 8.6249... is 39 / ln 92. A diameter of 0.000127 gives log 1 = 0, so gauge 36; a zero diameter
// gives +infinity and a negative one NaN.
double wireGaugeForDiameter(float diameter) {
    // 36 - 39 * ln(d / 0.000127) / ln 92, with 1 / 0.000127 = 7874.0157...
    return 36 - 8.6249056839919191 * std::log(diameter * 7874.0157480314965);
}

ProbeFault probeFault(const ProbeGeometry& g) {
    // This is tested first so that the all-zero record reports NotDescribed rather than NotBuried.
    if (g.buriedLength == 0 && g.rodSpacing == 0 && g.rodDiameter == 0)
        return ProbeFault::NotDescribed;
    // Written as !(x > y) so that a NaN counts as a fault too.
    if (!(g.buriedLength > 0)) return ProbeFault::NotBuried;
    if (!(g.rodDiameter > 0)) return ProbeFault::NoRodDiameter;
    // Equal spacing and diameter is a fault too, since the capacitance factor is not finite unless
    // S > d.
    if (!(g.rodSpacing > g.rodDiameter)) return ProbeFault::SpacingNotAboveDiameter;
    // The size is checked for both wires and straps; strapThickness and exposedLength are not
    // checked here.
    if (!(g.conductorSize > 0)) return ProbeFault::NoConductorSize;
    return ProbeFault::None;
}

}  // namespace vok
