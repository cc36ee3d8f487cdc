// The probe description: rods, connecting wire or strap, shunt capacitance,
// common-mode trims and display units. Held in metres whatever the user sees,
// and stored in the settings file as one 32-byte little-endian block.
#pragma once

#include <cstdint>

namespace vok {

struct ProbeGeometry {
    float buriedLength = 0;         // m, "Rod Buried"
    float exposedLength = 0;        // m, rod between soil surface and connection
    float rodSpacing = 0;           // m, axis to axis; must exceed rodDiameter
    float rodDiameter = 0;          // m
    float conductorSize = 0;        // m: wire diameter (kind > 0) or strap width (kind <= 0)
    float strapThickness = 0;       // m, straps only
    float shuntCapacitance = 0;     // pF removed in parallel with the probe; 0 = none
    std::int8_t conductorKind = 0;  // see wireByGauge below; > 0 wire, <= 0 strap
    std::int8_t cmGainStep = 0;     // common-mode gain trim
    std::int8_t cmPhaseStep = 0;    // common-mode phase trim
    std::uint8_t metricUnits = 0;   // 255: millimetres and metres; 0: inches and feet
};

inline constexpr int probeGeometryBytes = 32;

// The stored numbers of `conductorKind`. A round wire is entered either as a
// gauge number or as its diameter. A flat strap keeps the kind of the wire it
// replaced with the sign turned (the panel's -1 and -2; a dimensions line gives
// -2), so that going back to a wire restores the wire's way of entry: the
// panel's Wire/Strap click is a change of sign and its Gauge/Diam click 3 - kind.
// The all-zero start record has 0, a strap without a thickness row.
inline constexpr std::int8_t wireByGauge = 1;
inline constexpr std::int8_t wireByDiameter = 2;
inline constexpr std::int8_t strapByWidth = -wireByDiameter;

constexpr bool isWire(std::int8_t conductorKind) {
    return conductorKind > 0;
}
// A strap entered by the panel or a dimensions line, which has a thickness.
constexpr bool hasStrapThickness(std::int8_t conductorKind) {
    return conductorKind < 0;
}
constexpr std::int8_t wireStrapExchanged(std::int8_t conductorKind) {
    return static_cast<std::int8_t>(-conductorKind);
}
constexpr std::int8_t gaugeDiameterExchanged(std::int8_t conductorKind) {
    return static_cast<std::int8_t>(wireByGauge + wireByDiameter - conductorKind);
}

// American Wire Gauge: the diameter in metres of gauge number `gauge`,
// 0.000127 * 92^((36 - gauge) * k) with k = 1 / 39.0, computed with `power`
// (gauge 0 is "1/0", -1 is "2/0" and so on).
double wireDiameterForGauge(double gauge);
// The gauge number of a wire diameter in metres: the inverse of the above,
// not rounded (it need not be a whole gauge).
double wireGaugeForDiameter(float diameter);

// What makes a probe description unusable for a fit: none given at all (the
// all-zero record of a run without settings), or one that no probe can have,
// for which the line model is undefined and every result would be zero.
enum class ProbeFault : std::int8_t {
    None = 0,
    NotDescribed,             // buried length, spacing and rod diameter all zero
    NotBuried,                // buried length not above zero
    NoRodDiameter,            // rod diameter not above zero
    SpacingNotAboveDiameter,  // the rods would touch or overlap
    NoConductorSize,          // the connecting wire or strap has no size
};
ProbeFault probeFault(const ProbeGeometry& geometry);

// Field by field, little-endian, IEEE single precision: the settings file layout.
void packGeometry(const ProbeGeometry& geometry, unsigned char out[probeGeometryBytes]);
ProbeGeometry unpackGeometry(const unsigned char in[probeGeometryBytes]);

}  // namespace vok
