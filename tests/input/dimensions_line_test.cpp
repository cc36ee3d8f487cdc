// The probe description written in a measurement file's comment line.
#include "input/dimensions_line.h"

#include <gtest/gtest.h>

#include <cmath>

#include "input/line_text.h"

using namespace vok;

namespace {

ProbeGeometry apply(const std::string& text, ProbeGeometry geometry = {}) {
    std::string line = text;
    cleanLine(line, FileVariant::Touchstone);
    EXPECT_TRUE(isDimensionsLine(line));
    applyDimensionsLine(line, geometry);
    return geometry;
}

TEST(DimensionsLine, InchesAndWireGauge) {
    const ProbeGeometry g = apply("!Dimensions 10 2 3 0.25 14 0 0 0");
    EXPECT_EQ(g.buriedLength, 0.254f);
    EXPECT_EQ(g.exposedLength, 0.0508f);
    EXPECT_EQ(g.rodSpacing, 0.0762f);
    EXPECT_EQ(g.rodDiameter, 0.00635f);
    EXPECT_EQ(g.conductorKind, 1);
    EXPECT_NEAR(g.conductorSize, 0.0016277, 1e-7);
    EXPECT_EQ(g.metricUnits, 0);
}

TEST(DimensionsLine, MillimetresWithWireDiameterOrStrap) {
    ProbeGeometry g = apply("!Dimensions 300 20 80 10 2 1.5 -3 4 mm d");
    EXPECT_EQ(g.buriedLength, 0.3f);
    EXPECT_EQ(g.exposedLength, 0.02f);
    EXPECT_EQ(g.rodSpacing, 0.08f);
    EXPECT_EQ(g.rodDiameter, 0.01f);
    EXPECT_EQ(g.conductorKind, 2);
    EXPECT_EQ(g.conductorSize, 0.002f);
    EXPECT_EQ(g.shuntCapacitance, 1.5f);
    EXPECT_EQ(g.cmGainStep, -3);
    EXPECT_EQ(g.cmPhaseStep, 4);
    EXPECT_EQ(g.metricUnits, 255);

    g = apply("!Dimensions 300 20 80 10 12 0.5 0 0 0 mm s");
    EXPECT_EQ(g.conductorKind, -2);
    EXPECT_EQ(g.conductorSize, 0.012f);
    EXPECT_EQ(g.strapThickness, 0.0005f);
    EXPECT_EQ(g.shuntCapacitance, 0);

    // The rightmost marker decides; a "d" with digits is an exponent too.
    EXPECT_EQ(apply("!Dimensions 300 20 80 10 12 0.5 0 0 0 mm d s").conductorKind, -2);
    EXPECT_EQ(apply("!Dimensions 300 20 80 10 12 0 0 0 s d mm").conductorKind, 2);
    EXPECT_EQ(apply("!Dimensions 1 1 1 1 1.5d3 0 0 0").conductorSize,
              static_cast<float>(1500 * 0.0254));
}

TEST(DimensionsLine, TrimsRoundToEvenAndWrapToEightBits) {
    ProbeGeometry g = apply("!Dimensions 1 1 3 1 14 0 2.5 3.5");
    EXPECT_EQ(g.cmGainStep, 2);
    EXPECT_EQ(g.cmPhaseStep, 4);
    g = apply("!Dimensions 1 1 3 1 14 0 200 -129");
    EXPECT_EQ(g.cmGainStep, -56);
    EXPECT_EQ(g.cmPhaseStep, 127);
}

TEST(DimensionsLine, MissingNumbersAreZeroAndAStrapThicknessIsKeptForWires) {
    ProbeGeometry start;
    start.strapThickness = 0.001f;
    start.shuntCapacitance = 7;
    const ProbeGeometry g = apply("!Dimensions", start);
    EXPECT_EQ(g.buriedLength, 0);
    EXPECT_EQ(g.conductorKind, 1);
    EXPECT_NEAR(g.conductorSize, 0.000127 * std::pow(92, 36 / 39.0), 1e-9);  // gauge 0
    EXPECT_EQ(g.strapThickness, 0.001f);
    EXPECT_EQ(g.shuntCapacitance, 0);
}

TEST(DimensionsLine, OnlyTheExactWordAtTheStartCounts) {
    for (const char* text :
         {"!dimensions 1 2 3", " !Dimensions 1 2 3", "!Dimension 1", "Dimensions"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(isDimensionsLine(text));
    }
}

}  // namespace
