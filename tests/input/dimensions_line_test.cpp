// The probe description written in a measurement file's comment line.
#include "input/dimensions_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "input/line_text.h"
#include "input/measurement_reader.h"

using namespace vok;

namespace {

// Cleans the text as a Touchstone line would be cleaned, insists it is recognised as a dimensions
// line, then applies it over the given starting geometry and returns the result.
ProbeGeometry apply(const std::string& text, ProbeGeometry geometry = {}) {
    std::string line = text;
    cleanLine(line, FileVariant::Touchstone);
    EXPECT_TRUE(isDimensionsLine(line));
    applyDimensionsLine(line, geometry);
    return geometry;
}

TEST(DimensionsLine, InchesAndWireGauge) {
    // Without "mm", lengths are inches turned into metres, so 10 in becomes 0.254 m. A fifth
    // number without "d" or "s" is a wire gauge, giving kind 1 and that gauge's diameter: 14 gives
    // about 1.628 mm.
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
    // "mm" scales lengths by 0.001 and sets metricUnits to 255; "d" reads the fifth number as a
    // diameter, giving kind 2.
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

    // With "s" there is one number more: a 12 mm strap width, a 0.5 mm thickness, then the
    // capacitance and the two trims; the kind is -2.
    g = apply("!Dimensions 300 20 80 10 12 0.5 0 0 0 mm s");
    EXPECT_EQ(g.conductorKind, -2);
    EXPECT_EQ(g.conductorSize, 0.012f);
    EXPECT_EQ(g.strapThickness, 0.0005f);
    EXPECT_EQ(g.shuntCapacitance, 0);

    // The rightmost marker decides; a "d" with digits is an exponent too.
    EXPECT_EQ(apply("!Dimensions 300 20 80 10 12 0.5 0 0 0 mm d s").conductorKind, -2);
    EXPECT_EQ(apply("!Dimensions 300 20 80 10 12 0 0 0 s d mm").conductorKind, 2);
    // Without "mm", 1.5d3 is 1500 inches.
    EXPECT_EQ(apply("!Dimensions 1 1 1 1 1.5d3 0 0 0").conductorSize,
              static_cast<float>(1500 * 0.0254));
}

TEST(DimensionsLine, TrimsRoundToEvenAndWrapToEightBits) {
    // Trims round half to even, 2.5 to 2 and 3.5 to 4, then wrap to a signed byte: 200 - 256 = -56
    // and -129 + 256 = 127.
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
    // With no numbers at all the gauge is 0, whose diameter is 0.000127 x 92^(36/39) m.
    const ProbeGeometry g = apply("!Dimensions", start);
    EXPECT_EQ(g.buriedLength, 0);
    EXPECT_EQ(g.conductorKind, 1);
    EXPECT_NEAR(g.conductorSize, 0.000127 * std::pow(92, 36 / 39.0), 1e-9);  // gauge 0
    EXPECT_EQ(g.strapThickness, 0.001f);
    EXPECT_EQ(g.shuntCapacitance, 0);
}

TEST(DimensionsLine, OnlyTheExactWordAtTheStartCounts) {
    // A lowercase word, a leading blank, a shorter word and a missing '!' each disqualify the
    // line.
    for (const char* text :
         {"!dimensions 1 2 3", " !Dimensions 1 2 3", "!Dimension 1", "Dimensions"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(isDimensionsLine(text));
    }
}

// The probe that a measurement file's own dimensions line gives, through the
// whole reader: the line cleaned and taken on a fresh load.
ProbeGeometry probeOfFileLine(const std::string& body) {
    // A header and one data point make a minimal file; lastIndex 0 confirms that the point was
    // read, so the geometry came from a completed load.
    const std::string text = "!Dimensions " + body + "\n# MHz S RI R 50\n1 0.1 0.2\n";
    auto load = std::make_unique<LoadSettings>();
    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    load->measurementPath = "probe.s1p";
    loadMeasurementText(*load, {text, std::nullopt}, *sweep, *fit);
    EXPECT_EQ(sweep->lastIndex, 0);
    return load->geometry;
}

std::string packed(const ProbeGeometry& geometry) {
    // Comparing packed bytes checks every stored field at once without listing them.
    unsigned char bytes[probeGeometryBytes];
    packGeometry(geometry, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), probeGeometryBytes);
}

// Texts a command line gives: each reads as the same line in a file would.
// Seeded random texts of every shape (signs, points, exponents, blanks and
// tabs, the markers in either order) besides the written ones.
TEST(DimensionsText, ReadsAsTheSameLineInAMeasurementFile) {
    std::vector<std::string> texts = {
        "300 20 80 10 2 0 0 0 mm d",    "10 2 3 0.25 14 0 0 0", "300 20 80 10 12 0.5 0 0 0 mm s",
        "300 20 80 10 2 1.5 -3 4 d mm", "  12\t1 4 .5 10  ",    "1e2 2.5E-1 +3 4. 10 0 127 -128",
        "300 20 80 10 12 0.5 s",        "300 20 80 10 2 mm",
    };
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // A uniform draw in 0..n-1 from the seeded generator, so the seed in the trace replays the
    // same texts.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // A gauge and the trims with at most two digits before the point and no
    // exponent: within their ranges.
    const auto number = [&](bool small) {
        // Signs, up to three whole digits (two for small numbers) and a point with up to four
        // digits. A number without whole digits always gets at least one fraction digit, so a lone
        // "." or "-." never arises.
        std::string text = pick(5) == 0 ? "-" : (pick(8) == 0 ? "+" : "");
        const int whole = pick(small ? 3 : 4);
        for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + pick(10));
        if (whole == 0 || pick(2) == 0) {
            text += '.';
            const int fraction = whole == 0 ? 1 + pick(4) : pick(4);
            for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + pick(10));
        }
        // Only large numbers may carry an exponent, from e-3 to e3, so generated lengths stay well
        // inside float range.
        if (!small && pick(6) == 0)
            text +=
                std::string(pick(2) ? "e" : "E") + (pick(2) ? "-" : "") + std::to_string(pick(4));
        return text;
    };
    for (int n = 0; n < 300; ++n) {
        // The conductor marker: NUL for none, which leaves the fifth number a gauge.
        const char conductor = "\0ds"[pick(3)];
        // Five to eight numbers, or one more with a strap: the counts the reader accepts.
        const int count = (conductor == 's' ? 6 : 5) + pick(4);
        std::string text;
        const auto blank = [&] { text += pick(4) == 0 ? "\t " : (pick(3) == 0 ? "  " : " "); };
        // Capacitance sits just before the trims, and a strap's extra thickness pushes both one
        // place on.
        const int firstTrim = conductor == 's' ? 7 : 6;
        for (int i = 0; i < count; ++i) {
            if (i > 0 || pick(3) == 0) blank();
            // Index 4 is a gauge only without a marker; with "d" or "s" it is a diameter or a
            // width and may be large.
            text += number((i == 4 && conductor == '\0') || i >= firstTrim);
        }
        std::vector<std::string> markers;
        if (pick(2) == 0) markers.push_back("mm");
        if (conductor != 0) markers.push_back(std::string(1, conductor));
        // Markers come in either order, as the reader takes them.
        if (pick(2) == 0) std::reverse(markers.begin(), markers.end());
        for (const std::string& marker : markers) {
            blank();
            text += marker;
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ": '" + text + "'");
        ProbeGeometry probe;
        probe.strapThickness = 0.5f;  // a wire's probe does not keep this
        std::string error;
        ASSERT_TRUE(readDimensionsText(text, probe, error)) << error;
        // The command-line reading and the file-line reading of the same text must give the same
        // probe, byte for byte.
        EXPECT_EQ(packed(probe), packed(probeOfFileLine(text)));
        if (!hasStrapThickness(probe.conductorKind)) {
            EXPECT_EQ(probe.strapThickness, 0);
        }
    }
}

TEST(DimensionsText, MalformedTextsSayWhatIsWrong) {
    const std::string form =
        "; --dimensions takes \"BURIED EXPOSED SPACING DIAMETER WIRE "
        "[CAPACITANCE GAIN PHASE] [mm] [d|s]\"";
    // Each case pairs a text with the reason expected before the usage form; an empty reason means
    // the text must read.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "0 numbers where 5 to 8 belong"},
        {"300 20 80 10", "4 numbers where 5 to 8 belong"},
        {"300 20 80 10 12 mm s", "5 numbers where 6 to 9 belong"},
        {"300 20 80 10 2 0 0 0 0 mm d", "9 numbers where 5 to 8 belong"},
        {"300 20 80 10 2 0 0 0 in", "'in' is not a number"},
        {"300mm 20 80 10 2", "'300mm' is not a number"},
        {"300 20 80 10 1.5d3", "'1.5d3' is not a number"},
        {"300,5 20 80 10 2", "'300,5' is not a number"},
        {"300 20 80 10 2 nan", "'nan' is not a number"},
        {"300 20 80 10 2 0 0 0 MM", "'MM' is not a number"},
        {"300 20 mm 80 10 2", "the numbers come before mm, d and s"},
        {"300 20 80 10 2 d 0", "the numbers come before mm, d and s"},
        {"300 20 80 10 2 mm mm", "mm stands twice"},
        {"300 20 80 10 2 0.5 d s", "give d or s once"},
        {"1 2 3 4 5 e", "'e' is not a number"},
        {"1e39 20 80 10 2", "'1e39' is out of range"},
        {"-0 099e990 99e0 0 -020", "'099e990' is out of range"},
        {"300 20 80 10 -3000 0 0 0 mm", "the wire gauge '-3000' is out of range"},
        {"300 20 80 10 2 0 200 0 mm d", "the trim '200' is not within -128 to 127"},
        {"300 20 80 10 2 0 0 -128.5 mm d", "the trim '-128.5' is not within -128 to 127"},
        {"300 20 80 10 2 0 -128 127.4 mm d", ""},
        {"1 2 3 4 5.", ""},
    };
    // Counts are checked against the marker: with "s", 6 to 9 numbers belong, otherwise 5 to 8.
    // Numbers beyond float range, like 1e39, and trims outside -128..127 fail, while 127.4 passes.
    // Unlike in a file line, "1.5d3" is not a number here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProbeGeometry probe;
        std::string error;
        const bool read = readDimensionsText(c.text, probe, error);
        EXPECT_EQ(read, c.reason[0] == '\0');
        if (!read) {
            // The reason and the form are joined directly, since the form starts with its own ";
            // ".
            EXPECT_EQ(error, c.reason + form);
        }
    }
}

// A picture's caption names the probe by its dimensions line: the line the
// geometry came from, which reads back as the same probe.
TEST(DimensionsLine, TheLineOfAProbeReadsBackAsThatProbe) {
    // Lines already in the form dimensionsLineText writes, so each must come back unchanged, and
    // reading it again must give the same probe.
    const char* lines[] = {
        "!Dimensions 300 20 80 10 2 0 0 0 mm d",      "!Dimensions 10 2 3 0.25 14 0 0 0",
        "!Dimensions 300 20 80 10 12 0.5 0 0 0 mm s", "!Dimensions 300 20 80 10 2 1.5 -3 4 mm d",
        "!Dimensions 11.5 0.75 4 0.375 0 2.2 1 -1",   "!Dimensions 12 1 4 0.5 0.1 0.02 0 0 0 s"};
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        const ProbeGeometry probe = apply(text);
        const std::string written = dimensionsLineText(probe);
        EXPECT_EQ(written, text);
        const ProbeGeometry back = apply(written);
        EXPECT_EQ(back.buriedLength, probe.buriedLength);
        EXPECT_EQ(back.rodSpacing, probe.rodSpacing);
        EXPECT_EQ(back.conductorKind, probe.conductorKind);
        // The conductor size may differ by one part in a million; every other field compared must
        // match exactly.
        EXPECT_NEAR(back.conductorSize, probe.conductorSize, 1e-6 * probe.conductorSize);
        EXPECT_EQ(back.strapThickness, probe.strapThickness);
        EXPECT_EQ(back.shuntCapacitance, probe.shuntCapacitance);
        EXPECT_EQ(back.cmGainStep, probe.cmGainStep);
        EXPECT_EQ(back.cmPhaseStep, probe.cmPhaseStep);
        EXPECT_EQ(back.metricUnits, probe.metricUnits);
    }
}

// The line a saved sweep carries gives back the probe it was converted with,
// to the bit: typed in the panel, in inches or millimetres, whatever the
// single-precision values are; a probe a short line describes keeps that line.
TEST(DimensionsLine, TheExactLineOfAProbeReadsBackToTheBit) {
    // exactDimensionsLineText must give a line that reads back equal under memcmp, even for values
    // that no gauge or short decimal gives exactly.
    std::vector<ProbeGeometry> probes;
    ProbeGeometry typical;
    typical.buriedLength = 0.3f;
    typical.exposedLength = 0.02f;
    typical.rodSpacing = 0.08f;
    typical.rodDiameter = 0.01f;
    typical.conductorKind = 1;
    typical.conductorSize = 0.00825246f;  // no gauge gives this diameter exactly
    typical.shuntCapacitance = 2;
    probes.push_back(typical);
    ProbeGeometry metric = typical;
    metric.metricUnits = 255;
    metric.conductorKind = 2;  // a wire by diameter
    metric.shuntCapacitance = 2.2f;
    probes.push_back(metric);
    // A strap probe with capacitance 0 and trims 7 and -3, then given a thickness with many
    // significant digits.
    ProbeGeometry strap = apply("!Dimensions 300 20 80 10 12 0.5 0 7 -3 mm s");
    strap.strapThickness = 0.000512345f;
    probes.push_back(strap);
    for (const ProbeGeometry& probe : probes) {
        const std::string written = exactDimensionsLineText(probe);
        SCOPED_TRACE(written);
        const ProbeGeometry back = apply(written);
        // memcmp over the whole struct demands that every bit of every field match.
        EXPECT_EQ(std::memcmp(&back, &probe, sizeof probe), 0);
    }
    EXPECT_EQ(exactDimensionsLineText(apply("!Dimensions 300 20 80 10 2 1.5 -3 4 mm d")),
              "!Dimensions 300 20 80 10 2 1.5 -3 4 mm d");
}

}  // namespace
