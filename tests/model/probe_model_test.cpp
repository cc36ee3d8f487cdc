// Line constants, removal of the connection effects, model impedance and the
// quantities derived from a fitted permittivity and conductivity.
#include "model/probe_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/model/example_probe.h"

using namespace vok;

namespace {

// Traced by hand: the measured 82.85 - j74.57 ohm becomes the target 82.85 - j78.86 because
// prepareFrequency subtracts omega times both inductances, (8.6220e-08 - 1.8000e-08) * 2*pi*1e7 ≈
// 4.29 ohm, from the reactance. The model at permittivity 20 and 10 mS/m lands on that target, and
// probeInputImpedance, run forward from the same soil, gives back the measured value.
TEST(ProbeModel, WorkedExample) {
    const ProbeGeometry geometry = exampleProbe();
    const LineConstants line = computeLineConstants(geometry);
    // The spacing inductance is negative, so when both are removed it partly cancels the
    // conductor's own inductance.
    EXPECT_NEAR(line.capacitanceFactor, 1.04957, 5e-6);
    EXPECT_NEAR(line.effectiveLength, 0.515034, 5e-7);
    EXPECT_NEAR(line.conductorInductance, 8.6220e-08, 5e-12);
    EXPECT_NEAR(line.spacingInductance, -1.8000e-08, 5e-12);

    // 10 MHz, permittivity 20, conductivity 10 mS/m.
    const FrequencyContext context = prepareFrequency(geometry, line, 10, {82.85, -74.57});
    // The conductance argument is the conductivity in S/m (10 mS/m = 0.01) times the capacitance
    // factor, and the susceptance argument is the relative permittivity times admittanceScale;
    // every later call of modelImpedance, fitError and fitErrorPair takes its arguments in this
    // form.
    const Complex model =
        modelImpedance(context, 0.01 * line.capacitanceFactor, 20 * context.admittanceScale);
    EXPECT_NEAR(model.re, 82.85, 0.005);
    EXPECT_NEAR(model.im, -78.86, 0.005);
    EXPECT_NEAR(context.target.re, model.re, 0.005);
    EXPECT_NEAR(context.target.im, model.im, 0.005);
    // fitError measures how far the model lies from the target, so it vanishes where they agree.
    EXPECT_NEAR(fitError(context, 0.01 * line.capacitanceFactor, 20 * context.admittanceScale), 0,
                1e-4);

    // The forward direction takes the frequency in MHz, the permittivity and the conductivity in
    // mS/m, and adds the connection effects to the line's impedance.
    const Complex measured = probeInputImpedance(geometry, 10, 20, 10);
    EXPECT_NEAR(measured.re, 82.85, 0.005);
    EXPECT_NEAR(measured.im, -74.57, 0.005);
}

TEST(ProbeModel, CharacteristicImpedanceScalesWithOneOverK) {
    // Same soil and same electrical length on two rod pairs: the propagation
    // constant is the same, so only Z0 ~ 1/K separates the impedances.
    ProbeGeometry narrow = exampleProbe();
    ProbeGeometry wide = exampleProbe();
    wide.rodSpacing = 0.3f;
    const LineConstants narrowLine = computeLineConstants(narrow);
    const LineConstants wideLine = computeLineConstants(wide);
    // Only modelImpedance results are compared, so an empty measured value is enough here.
    const FrequencyContext narrowContext = prepareFrequency(narrow, narrowLine, 40, {});
    FrequencyContext wideContext = prepareFrequency(wide, wideLine, 40, {});
    // Giving the wide pair the narrow pair's effective length makes both lines electrically equal,
    // so the propagation term is the same and any spacing dependence of the effective length
    // cannot enter the ratio.
    wideContext.lineScale = wideContext.rootScale * narrowLine.effectiveLength;
    const double permittivity = 15, conductivityMsPerM = 30;
    const Complex a =
        modelImpedance(narrowContext, narrowLine.capacitanceFactor * 0.001 * conductivityMsPerM,
                       narrowContext.admittanceScale * permittivity);
    const Complex b =
        modelImpedance(wideContext, wideLine.capacitanceFactor * 0.001 * conductivityMsPerM,
                       wideContext.admittanceScale * permittivity);
    // With Z0 proportional to 1/K, b/a = K_narrow/K_wide; the tolerance is relative, 1e-9 of each
    // component of a.
    const double ratio = narrowLine.capacitanceFactor / wideLine.capacitanceFactor;
    EXPECT_NEAR(b.re, a.re * ratio, 1e-9 * std::abs(a.re));
    EXPECT_NEAR(b.im, a.im * ratio, 1e-9 * std::abs(a.im));
}

// fitErrorPair must give each lane exactly what fitError gives it, so the results are compared
// with EXPECT_EQ rather than with a tolerance.
TEST(ProbeModel, PairedErrorsEqualSingleErrorsBitForBit) {
    // Lanes of either sign, -0, huge admittances (outside the inline exp and
    // sine ranges) and NaN, at frequencies from audio to microwave.
    const ProbeGeometry geometry = exampleProbe();
    const LineConstants line = computeLineConstants(geometry);
    const double scales[] = {1e-6, 0.03, 1, 40, 3e3, 1e6};
    const double signs[][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const double frequencyMhz : {0.01, 10.0, 2000.0}) {
        const FrequencyContext context =
            prepareFrequency(geometry, line, frequencyMhz, {82.85, -74.57});
        const double unit = context.admittanceScale;
        for (const double scale : scales) {
            for (const auto& sign : signs) {
                SCOPED_TRACE(testing::Message() << frequencyMhz << " MHz, scale " << scale);
                // For the sign pairs whose second entry is 1, lane 1 gets a negative zero
                // conductance, otherwise 1.3 units; lane 0 sweeps the scales from 1e-6 to 1e6 with
                // both signs.
                const double x[2] = {sign[0] * 0.7 * scale * unit,
                                     sign[1] == 1 ? -0.0 : 1.3 * unit};
                const double y[2] = {sign[1] * 20 * scale * unit, sign[0] * 3 * unit};
                double paired[2];
                fitErrorPair(context, x, y, paired);
                for (int i = 0; i < 2; ++i) {
                    const double single = fitError(context, x[i], y[i]);
                    // A NaN never equals itself, so NaN lanes are matched with isnan instead.
                    if (std::isnan(single)) {
                        EXPECT_TRUE(std::isnan(paired[i]));
                    } else {
                        EXPECT_EQ(paired[i], single);
                    }
                }
            }
        }
        // Almost pure susceptance: a small exponent but a line angle far beyond
        // the inline sine's range, so the pair must take the library's sine.
        for (const double susceptance : {1e13, 1e17}) {
            // Conductances of 1e-3 and 2e-3 units keep the exponent small, while susceptances of
            // 1e13 and 1e17 units drive the line angle far out.
            const double x[2] = {1e-3 * unit, 2e-3 * unit};
            const double y[2] = {susceptance * unit, 1.5 * susceptance * unit};
            double paired[2];
            fitErrorPair(context, x, y, paired);
            EXPECT_EQ(paired[0], fitError(context, x[0], y[0]));
            EXPECT_EQ(paired[1], fitError(context, x[1], y[1]));
        }
        // A NaN in lane 0 alone must leave lane 1 equal to its single result, so nothing may leak
        // from one lane into the other.
        const double withNaN[2] = {std::nan(""), unit};
        double paired[2];
        fitErrorPair(context, withNaN, withNaN, paired);
        EXPECT_TRUE(std::isnan(paired[0]));
        EXPECT_EQ(paired[1], fitError(context, unit, unit));
    }
}

// With a rod diameter equal to the spacing, or larger than it, there is no defined two-rod line,
// and fitError must return NaN for it.
TEST(ProbeModel, UndefinedRodPairGivesNaNErrors) {
    for (const float diameter : {0.1f, 0.2f}) {  // spacing 0.1: equal, then smaller
        SCOPED_TRACE(diameter);
        ProbeGeometry geometry = exampleProbe();
        geometry.rodDiameter = diameter;
        const LineConstants line = computeLineConstants(geometry);
        const FrequencyContext context = prepareFrequency(geometry, line, 10, {50, -50});
        EXPECT_TRUE(std::isnan(
            fitError(context, 0.01 * line.capacitanceFactor, 20 * context.admittanceScale)));
    }
}

TEST(StrapInductance, SymmetricInItsSidesWithLinearFormAtSmallRatios) {
    const float sides[][2] = {{0.02f, 0.001f}, {0.01f, 0.015f}};  // width, thickness
    for (const auto& side : sides) {
        SCOPED_TRACE(side[1]);
        ProbeGeometry strap = exampleProbe();
        // Kind -1, and kind 0 further down, are not wires by isWire's rule kind > 0; the test
        // expects the strap inductance for them.
        strap.conductorKind = -1;
        strap.conductorSize = side[0];
        strap.strapThickness = side[1];
        ProbeGeometry swapped = strap;
        swapped.conductorSize = side[1];
        swapped.strapThickness = side[0];
        const double l1 = computeLineConstants(strap).conductorInductance;
        EXPECT_DOUBLE_EQ(computeLineConstants(swapped).conductorInductance, l1);
        EXPECT_GT(l1, 0);
    }

    // A ratio of exactly 0.01 (1/100 in either order) takes the linear form.
    const double S = 0.1f, t = 1, w = 100;
    const double linear =
        S * ((std::log(2 * S / (t + w)) + 0.2235 * (t + w) / S) * 2.0000000010887533e-07 +
             (1.0000000005443766e-07 - 2.0943951023931934e-07 * 0.01));
    // Width 100 with thickness 1, then the reverse: in both orders the ratio is exactly 0.01, so
    // both must give the linear form.
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        ProbeGeometry flat = exampleProbe();
        flat.conductorKind = 0;
        flat.conductorSize = swap ? 1.0f : 100.0f;
        flat.strapThickness = swap ? 100.0f : 1.0f;
        EXPECT_DOUBLE_EQ(computeLineConstants(flat).conductorInductance, linear);
    }
    // Just above 0.01 the polynomial, which differs there by about 9e-11 H/m.
    ProbeGeometry above = exampleProbe();
    above.conductorKind = 0;
    above.conductorSize = 100.0f;
    // The next float above 1 makes the ratio just over 0.01, so the polynomial is taken; it must
    // exceed the linear value by more than 5e-12 H/m.
    above.strapThickness = std::nextafter(1.0f, 2.0f);
    EXPECT_GT(computeLineConstants(above).conductorInductance - linear, 5e-12);
}

// The example probe has no shunt capacitance and no exposed section, so the target is the measured
// value with only the reactance of both inductances removed. The subtractions below repeat the
// same order so that the results match exactly.
TEST(PrepareFrequency, ZeroCapacitanceAndNoExposedSectionLeaveOnlyTheInductances) {
    const ProbeGeometry geometry = exampleProbe();
    const LineConstants line = computeLineConstants(geometry);
    const Complex measured{31.5, -12.25};
    const FrequencyContext plain = prepareFrequency(geometry, line, 25, measured);
    double im = measured.im;
    im -= plain.omega * line.conductorInductance;
    im -= plain.omega * line.spacingInductance;
    EXPECT_EQ(plain.target.re, measured.re);
    EXPECT_EQ(plain.target.im, im);

    // A negative exposed length must act like none: the target does not change by a single bit.
    ProbeGeometry negativeExposed = geometry;
    negativeExposed.exposedLength = -0.05f;
    const FrequencyContext same = prepareFrequency(negativeExposed, line, 25, measured);
    EXPECT_EQ(same.target.re, plain.target.re);
    EXPECT_EQ(same.target.im, plain.target.im);
}

// probeInputImpedance adds the connection for a given soil, and prepareFrequency must take it off
// again so that the target equals the model impedance. This is checked for wire and strap, for
// positive, negative and zero capacitance, and from 0.5 to 300 MHz.
TEST(PrepareFrequency, UndoesTheConnectionAddedByProbeInputImpedance) {
    struct Probe {
        const char* name;
        std::int8_t kind;
        float size, thickness, capacitancePf, exposed;
    };
    const Probe probes[] = {
        {"wire, capacitance, exposed", 1, 0.00825246f, 0, 12, 0.08f},
        {"strap, negative capacitance, exposed", -2, 0.025f, 0.0008f, -4, 0.2f},
        {"strap only", -1, 0.025f, 0.0008f, 0, 0},
    };
    struct Soil {
        double permittivity, conductivityMsPerM;
    };
    const Soil soils[] = {{20, 10}, {4, 0}, {60, 400}};
    for (const auto& p : probes) {
        ProbeGeometry geometry = exampleProbe();
        geometry.conductorKind = p.kind;
        geometry.conductorSize = p.size;
        geometry.strapThickness = p.thickness;
        geometry.shuntCapacitance = p.capacitancePf;
        geometry.exposedLength = p.exposed;
        const LineConstants line = computeLineConstants(geometry);
        for (const double frequencyMhz : {0.5, 30.0, 300.0}) {
            for (const auto& soil : soils) {
                SCOPED_TRACE(testing::Message()
                             << p.name << " at " << frequencyMhz << " MHz, " << soil.permittivity
                             << "/" << soil.conductivityMsPerM);
                const Complex measured = probeInputImpedance(
                    geometry, frequencyMhz, soil.permittivity, soil.conductivityMsPerM);
                const FrequencyContext context =
                    prepareFrequency(geometry, line, frequencyMhz, measured);
                const Complex model = modelImpedance(
                    context, line.capacitanceFactor * 0.001 * soil.conductivityMsPerM,
                    context.admittanceScale * soil.permittivity);
                // The tolerance is relative to |model|, since the impedances span a wide range
                // across these soils and frequencies.
                const double scale = std::hypot(model.re, model.im);
                EXPECT_NEAR(context.target.re, model.re, 1e-9 * scale);
                EXPECT_NEAR(context.target.im, model.im, 1e-9 * scale);
            }
        }
    }
}

TEST(PrepareFrequency, ShuntCapacitanceIsRemovedInParallel) {
    ProbeGeometry geometry = exampleProbe();
    geometry.shuntCapacitance = 100;  // pF
    LineConstants line = computeLineConstants(geometry);
    // With both inductances zeroed on the line constants, the 100 pF shunt is the only effect left
    // to remove.
    line.conductorInductance = 0;
    line.spacingInductance = 0;
    // 50 ohms in parallel with 100 pF at 10 MHz: 1/Z = 1/50 + j*omega*C.
    const double omega = 6283185.30717958 * 10;
    const Complex admittance{1.0 / 50, omega * 100e-12};
    const Complex measured = complexDivide({1, 0}, admittance);
    // Removing the 100 pF in parallel must leave the plain 50 ohm resistor, with no reactance.
    const FrequencyContext context = prepareFrequency(geometry, line, 10, measured);
    EXPECT_NEAR(context.target.re, 50, 1e-9);
    EXPECT_NEAR(context.target.im, 0, 1e-9);
}

TEST(DerivedQuantities, LossTangentSkinDepthAndQuarterWave) {
    const ProbeGeometry metric = exampleProbe();
    ProbeGeometry imperial = metric;
    imperial.metricUnits = 0;
    const LineConstants line = computeLineConstants(metric);
    const FrequencyContext at10 = prepareFrequency(metric, line, 10, {});

    // sigma/(omega eps0 epsr) = 0.01/(2 pi 1e7 * 8.854e-12 * 20).
    const DerivedQuantities moderate = derivedQuantities(at10, metric, line, 20, 10);
    // 0.01 / (2*pi*1e7 * 8.854e-12 * 20) = 0.01 / 0.011126 ≈ 0.8988.
    EXPECT_NEAR(moderate.lossTangent, 0.8988, 1e-4);

    // A good conductor: skin depth about sqrt(2/(omega mu0 sigma)).
    const double sigma = resultClamp * 0.001;
    const double goodConductorDepth = std::sqrt(2 / (at10.omega * 1.25663706212e-06 * sigma));
    const DerivedQuantities metres = derivedQuantities(at10, metric, line, 20, resultClamp);
    const DerivedQuantities feet = derivedQuantities(at10, imperial, line, 20, resultClamp);
    EXPECT_NEAR(metres.skinDepth, goodConductorDepth, 0.02 * goodConductorDepth);
    // The imperial geometry reports depths in feet: 1/0.3048 = 3.28084 feet per metre.
    EXPECT_NEAR(feet.skinDepth / metres.skinDepth, 3.2808398950131235, 1e-6);

    struct Case {
        const char* name;
        double frequencyMhz, permittivity, conductivityMsPerM;
        float lossTangent, skinDepth;
        std::int8_t beyond;
    };
    // Without loss the quarter wave is reached where sqrt(20)*l*f/c = 0.25, at 32.5 MHz.
    const Case cases[] = {
        {"lossless, short", 32, 20, 0, 0, resultClamp, 0},
        {"lossless, beyond quarter wave", 33, 20, 0, 0, resultClamp, -1},
        {"permittivity 0", 10, 0, 10, resultClamp, resultClamp, 0},
        {"both 0", 10, 0, 0, resultClamp, resultClamp, 0},
    };
    // With the worked example's effective length, 0.25*c/(sqrt(20)*0.515034 m) ≈ 32.54 MHz, so 32
    // MHz stays short (beyondQuarterWave 0) and 33 MHz lies beyond (-1). Without loss the loss
    // tangent is 0 and the skin depth is clamped; a permittivity of 0 clamps the loss tangent as
    // well, with or without conductivity.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrequencyContext context = prepareFrequency(metric, line, c.frequencyMhz, {});
        const DerivedQuantities d =
            derivedQuantities(context, metric, line, c.permittivity, c.conductivityMsPerM);
        // Clamped results must be exactly resultClamp once stored in the float fields, so they are
        // compared with EXPECT_EQ.
        EXPECT_EQ(d.lossTangent, c.lossTangent);
        EXPECT_EQ(d.skinDepth, c.skinDepth);
        EXPECT_EQ(d.beyondQuarterWave, c.beyond);
    }
}

}  // namespace
