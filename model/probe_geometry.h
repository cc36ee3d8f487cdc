// The probe description: rods, connecting wire or strap, shunt capacitance,
// common-mode trims and display units. Held in metres whatever the user sees,
// and stored in the settings file as one 32-byte little-endian block.
#pragma once

#include <cstdint>

struct ProbeGeometry {
    float buriedLength = 0;         // m, "Rod Buried"
    float exposedLength = 0;        // m, rod between soil surface and connection
    float rodSpacing = 0;           // m, axis to axis; must exceed rodDiameter
    float rodDiameter = 0;          // m
    float conductorSize = 0;        // m: wire diameter (kind > 0) or strap width (kind <= 0)
    float strapThickness = 0;       // m, straps only
    float shuntCapacitance = 0;     // pF removed in parallel with the probe; 0 = none
    std::int8_t conductorKind = 0;  // 1 wire by gauge, 2 wire by diameter, <= 0 strap
    std::int8_t cmGainStep = 0;     // common-mode gain trim
    std::int8_t cmPhaseStep = 0;    // common-mode phase trim
    std::uint8_t metricUnits = 0;   // 255: millimetres and metres; 0: inches and feet
};

inline constexpr int probeGeometryBytes = 32;

// Field by field, little-endian, IEEE single precision: the settings file layout.
void packGeometry(const ProbeGeometry& geometry, unsigned char out[probeGeometryBytes]);
ProbeGeometry unpackGeometry(const unsigned char in[probeGeometryBytes]);
