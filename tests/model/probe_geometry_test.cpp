// The probe description's 32-byte settings block.
#include "model/probe_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vok;

namespace {

TEST(ProbeGeometryBlock, LittleEndianLayout) {
    ProbeGeometry geometry;
    geometry.buriedLength = 1.0f;       // 0x3F800000
    geometry.shuntCapacitance = -2.0f;  // 0xC0000000
    geometry.conductorKind = -1;
    geometry.cmGainStep = -128;
    geometry.cmPhaseStep = 127;
    geometry.metricUnits = 255;
    unsigned char bytes[probeGeometryBytes];
    std::memset(bytes, 0xAA, sizeof bytes);
    packGeometry(geometry, bytes);
    const unsigned char expected[probeGeometryBytes] = {
        0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0,
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x80, 0x7F, 0xFF};
    for (int i = 0; i < probeGeometryBytes; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytes[i], expected[i]);
    }
}

TEST(ProbeGeometryBlock, RoundTripKeepsEveryField) {
    ProbeGeometry records[2];
    records[0] = {0.5f, 0.05f, 0.1f, 0.01f, 0.00825246f, 0.001f, 12.5f, 2, -7, -128, 255};
    // An undefined probe (spacing not above diameter) is stored like any other.
    records[1] = {0.3f, -0.02f, 0.01f, 0.02f, 0.025f, 0.0005f, -3.0f, -2, 127, -1, 0};
    for (const auto& original : records) {
        SCOPED_TRACE(original.conductorKind);
        unsigned char bytes[probeGeometryBytes];
        packGeometry(original, bytes);
        const ProbeGeometry back = unpackGeometry(bytes);
        EXPECT_EQ(back.buriedLength, original.buriedLength);
        EXPECT_EQ(back.exposedLength, original.exposedLength);
        EXPECT_EQ(back.rodSpacing, original.rodSpacing);
        EXPECT_EQ(back.rodDiameter, original.rodDiameter);
        EXPECT_EQ(back.conductorSize, original.conductorSize);
        EXPECT_EQ(back.strapThickness, original.strapThickness);
        EXPECT_EQ(back.shuntCapacitance, original.shuntCapacitance);
        EXPECT_EQ(back.conductorKind, original.conductorKind);
        EXPECT_EQ(back.cmGainStep, original.cmGainStep);
        EXPECT_EQ(back.cmPhaseStep, original.cmPhaseStep);
        EXPECT_EQ(back.metricUnits, original.metricUnits);
    }
}

// The panel shows the gauge of the stored diameter, which the panel and the
// dimensions line make from a gauge: one formula each way, inverse to each other.
TEST(WireGauge, DiameterAndGaugeAreInverse) {
    EXPECT_NEAR(wireDiameterForGauge(0), 0.0082515, 1e-7);  // "1/0"
    EXPECT_NEAR(wireDiameterForGauge(36), 0.000127, 1e-12);
    EXPECT_NEAR(wireDiameterForGauge(14), 0.0016277, 1e-7);
    for (const double gauge : {-3.0, 0.0, 4.0, 12.5, 24.0, 40.0}) {
        SCOPED_TRACE(gauge);
        EXPECT_NEAR(wireGaugeForDiameter(static_cast<float>(wireDiameterForGauge(gauge))), gauge,
                    1e-4);
    }
}

// Exchanging wire and strap, and gauge and diameter, are their own inverses on
// every stored number, including the ones only a foreign settings file holds.
TEST(ConductorKind, ExchangesUndoThemselves) {
    EXPECT_EQ(wireStrapExchanged(wireByDiameter), strapByWidth);
    EXPECT_EQ(gaugeDiameterExchanged(wireByGauge), wireByDiameter);
    for (int kind = -128; kind <= 127; ++kind) {
        const auto k = static_cast<std::int8_t>(kind);
        EXPECT_EQ(wireStrapExchanged(wireStrapExchanged(k)), k);
        EXPECT_EQ(gaugeDiameterExchanged(gaugeDiameterExchanged(k)), k);
        EXPECT_EQ(isWire(k), kind > 0);
    }
}

}  // namespace
