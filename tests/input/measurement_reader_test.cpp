// Recognising measurement files and reading their samples.
#include "input/measurement_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "input/conversion.h"
#include "model/probe_model.h"
#include "tests/support/test_files.h"

using namespace vok;

namespace {

// Loads Touchstone files and frequency tables, either from disk through loadMeasurement or from
// text in memory through loadMeasurementText (optionally with companion text), and checks what
// they leave behind. That covers the Sweep (points, frequencies in MHz, plot pairs, fitted
// permittivity and conductivity) and the LoadSettings (failure report, common-mode state,
// geometry). The Reader fixture keeps one TempDir, one LoadSettings, one Sweep and one FitState
// for a whole test, so each load overwrites the previous one. loadText and loadPath start a fresh
// load, while reloadText and direct loadMeasurement calls keep whatever loadOrigin and cmMode the
// test has set. Plot pair 2 holds the impedance and pair 3 holds S11; higher pairs appear with two
// ports or a companion file.
class Reader : public ::testing::Test {
  protected:
    // Loads the text from memory as a fresh load of the measurement file of
    // that name in the test's directory (which holds no such file).
    void loadText(const std::string& name, const std::string& text) {
        // The text is kept so that reloadText can load it again after a test changes the settings.
        text_ = text;
        load.measurementPath = dir.file(name);
        // Each loadText is a fresh load that may take a !Dimensions line. Taking one changes
        // loadOrigin to FreshKeepingProbe, so the origin is set again here every time.
        load.loadOrigin = LoadOrigin::FreshTakingDimensions;
        reloadText();
    }
    // Loads the text of the last loadText again, with the load's settings as they are.
    void reloadText() { loadMeasurementText(load, {text_, std::nullopt}, *sweep, *fit); }
    // Writes the text to a file of that name in the test's directory and loads
    // the file: for companion files, which are looked for beside it.
    void loadFile(const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(writeFileText(path, text));
        loadPath(path);
    }
    // Unlike loadText, this reads from disk, so a companion file lying beside the path can be
    // found.
    void loadPath(const std::string& path) {
        load.measurementPath = path;
        load.loadOrigin = LoadOrigin::FreshTakingDimensions;
        loadMeasurement(load, *sweep, *fit);
    }
    // The impedance comes from plot pair 2: the real part from its first array, and the imaginary
    // part from second at the same index.
    Complex impedance(int index) const {
        return {sweep->plotPairs[2].first[index], sweep->plotPairs[2].second(index)};
    }

    // These live for the whole test, so each load replaces the previous results, and reloads run
    // against what earlier loads left behind.
    TempDir dir;
    std::string text_;
    LoadSettings load;
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::unique_ptr<FitState> fit = std::make_unique<FitState>();
};

TEST_F(Reader, TouchstoneOnePort) {
    loadText("a.s1p", "# MHz S RI R 50\n1 0.2 0.1\n2 0.3 0.1\n");
    // lastIndex is the index of the last point, so two data lines give 1.
    ASSERT_EQ(sweep->lastIndex, 1);
    EXPECT_EQ(sweep->fileVariant, FileVariant::Touchstone);
    EXPECT_EQ(sweep->portCount, 1);
    EXPECT_EQ(sweep->lastPlot, 3);
    EXPECT_EQ(sweep->frequency[0], 1);
    EXPECT_EQ(sweep->frequency[1], 2);
    // The expected value uses the same conversion with no common-mode correction at 50 ohms, and
    // it is compared at float precision because the plot pairs store floats.
    const Complex z = reflectionToImpedance({0.2, 0.1}, {}, {}, {}, CmMode::None, 50);
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).re), static_cast<float>(z.re));
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).im), static_cast<float>(z.im));
    EXPECT_FLOAT_EQ(sweep->plotPairs[3].first[1], 0.3f);
    EXPECT_EQ(load.cmMode, CmMode::None) << "no companion file";
}

TEST_F(Reader, OptionLines) {
    struct Case {
        const char* header;
        DataFormat format;
        float reference;
        double frequencyMhz;  // of the data line "3 0.5 10"
    };
    // When parts are missing, the unit defaults to GHz, the format to MA and the reference to 50
    // ohms. Letters may be in either case, and spaces or a tab may come before '#'. "R50" gives
    // 50, the same as the default, and 3 read in Hz is stored as 0.000003 MHz.
    const Case cases[] = {
        {"# GHz S MA R 75", DataFormat::MagnitudeAngle, 75, 3000},
        {"# S", DataFormat::MagnitudeAngle, 50, 3000},
        {"#", DataFormat::MagnitudeAngle, 50, 3000},
        {"# MHz S RI R50", DataFormat::RealImaginary, 50, 3},
        {"# khz z db r 25", DataFormat::DecibelAngle, 25, 0.003},
        {"# Hz S RI R 50.0 ! comment", DataFormat::RealImaginary, 50, 0.000003},
        {"   # MHz S MA R 50", DataFormat::MagnitudeAngle, 50, 3},  // indented option line
        {"\t# GHz S DB R 50", DataFormat::DecibelAngle, 50, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        loadText("a.s1p", std::string(c.header) + "\n3 0.5 10\n");
        ASSERT_EQ(sweep->lastIndex, 0);
        EXPECT_EQ(sweep->fileVariant, FileVariant::Touchstone);
        EXPECT_EQ(sweep->dataFormat, c.format);
        EXPECT_EQ(sweep->referenceImpedance, c.reference);
        EXPECT_DOUBLE_EQ(sweep->frequency[0], c.frequencyMhz);
    }
}

TEST_F(Reader, Tables) {
    // With the byte-order mark that spreadsheet programs write.
    loadText("z.csv",
             "\xEF\xBB\xBF\"Freq(Hz)\",\"|Z|\",\"Phase\"\n1000000,50,-90\n2000000,40,-45\n");
    // The byte-order mark and the quoted header are passed over. A comma-separated table of |Z|
    // and phase reads as FreqTable in magnitude-angle form, with plots only up to pair 2.
    ASSERT_EQ(sweep->lastIndex, 1);
    EXPECT_EQ(sweep->fileVariant, FileVariant::FreqTable);
    EXPECT_EQ(sweep->dataFormat, DataFormat::MagnitudeAngle);
    EXPECT_EQ(sweep->lastPlot, 2);
    // 2000000 Hz is stored as 2 MHz.
    EXPECT_DOUBLE_EQ(sweep->frequency[1], 2);
    // 50 ohms at -90 degrees is 0 - j50. The real part is zero only up to rounding, which is why
    // EXPECT_NEAR is used.
    EXPECT_NEAR(impedance(0).re, 0, 1e-5);
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).im), -50);

    loadText("z.txt", "FREQ(MHZ) T R X\n10 99 50 -20\n");
    ASSERT_EQ(sweep->lastIndex, 0);
    EXPECT_EQ(sweep->fileVariant, FileVariant::FreqParenTable);
    // The second column, T (99), is not used; R 50 and X -20 come from the third and fourth
    // columns.
    EXPECT_EQ(sweep->frequency[0], 10);
    EXPECT_EQ(impedance(0).re, 50);
    EXPECT_EQ(impedance(0).im, -20);

    // In tables a comma separates; a repeated or falling frequency is a point.
    loadText("z.txt", "#FREQ MHz R X\n1,5,0,2\n1 7 0\n0.5 8 0\n");
    // "1,5,0,2" reads as frequency 1, R 5 and X 0. The repeated 1 and the falling 0.5 are both
    // kept, which makes three points.
    ASSERT_EQ(sweep->lastIndex, 2);
    EXPECT_EQ(sweep->dataFormat, DataFormat::RealImaginary);
    EXPECT_EQ(sweep->frequency[0], 1);
    EXPECT_EQ(impedance(0).re, 5);
    EXPECT_EQ(impedance(0).im, 0);
    EXPECT_EQ(sweep->frequency[2], 0.5);
}

TEST_F(Reader, TouchstoneFrequencyOrder) {
    // Frequency 0 (keyword lines too) and repeats are skipped; a falling
    // frequency, such as the start of a noise block, ends the data.
    loadText("a.s1p",
             "# MHz S RI R 50\n0 0.1 0\n[Number of Ports] 1\n1 0.1 0\n1 0.9 0\n2 0.1 0\n1.5 0.1 "
             "0\n3 0.1 0\n");
    // Of the lines after the header, 0 and the keyword line (which reads as 0) are skipped, and
    // the second 1 is skipped as a repeat. 1 and 2 are kept. 1.5 stops the reading, so 3 is never
    // reached.
    ASSERT_EQ(sweep->lastIndex, 1);
    EXPECT_EQ(sweep->frequency[1], 2);
    // The stored S11 is 0.1 from the first line at 1 MHz, not 0.9 from the repeat.
    EXPECT_FLOAT_EQ(sweep->plotPairs[3].first[0], 0.1f);

    // A negative frequency before any point leaves the sweep empty even though a valid line
    // follows, and the failure is NoPoints.
    loadText("a.s1p", "# MHz S RI R 50\n-1 0.1 0\n1 0.1 0\n");
    EXPECT_EQ(sweep->lastIndex, -1);
    EXPECT_EQ(load.report.failure, LoadFailure::NoPoints);
}

TEST_F(Reader, DecimalCommasAndCommentsInTouchstone) {
    loadText("a.s1p",
             "garbage before the header\n!12345678\n# MHz S RI R 50\n1,5 0,2 0,1 ! trailing note\n"
             "  ! blank, not a comment: a comment has its ! first\n!1234567890123   \n");
    ASSERT_EQ(sweep->lastIndex, 0);
    // The garbage line and the comment before the option line are passed over. "1,5 0,2 0,1" gives
    // 1.5 MHz and S11 = 0.2 + j0.1.
    EXPECT_EQ(sweep->frequency[0], 1.5);
    EXPECT_FLOAT_EQ(sweep->plotPairs[3].first[0], 0.2f);
    EXPECT_FLOAT_EQ(sweep->plotPairs[3].second(0), 0.1f);
    // 14 is the length of the last comment without its trailing spaces; the 9-character comment
    // before the option line does not set it.
    EXPECT_EQ(sweep->commentWidth, 14);
}

TEST_F(Reader, PortCountComesFromTheExtension) {
    const std::string s2p = "# MHz S RI R 50\n1 0.1 0.1 0.5 0.2 0.6 0.3 0.2 0.2\n";
    loadText("probe.s2p", s2p);
    ASSERT_EQ(sweep->lastIndex, 0);
    // The .s2p extension means two ports. A fresh two-port load sets TwoPortSeries and plots up to
    // pair 6, whose first value 0.2 is the real part of S22.
    EXPECT_EQ(sweep->portCount, 2);
    EXPECT_EQ(load.cmMode, CmMode::TwoPortSeries);
    EXPECT_EQ(sweep->lastPlot, 6);
    EXPECT_FLOAT_EQ(sweep->plotPairs[6].first[0], 0.2f);

    // Without reverse data (both second numbers 0) S12 = S21 and S22 = S11.
    loadText("probe.s2p", "# MHz S RI R 50\n1 0.5 0 0.5 0 7 0 9 0\n");
    // With S11 = S21 = 0.5 here, series suppression gives 2 × (1 − 0.5)/0.5 × 50 = 100 ohms, and
    // plots stop at pair 4.
    EXPECT_EQ(sweep->lastPlot, 4);
    EXPECT_NEAR(impedance(0).re, 100, 1e-4);

    // With suppression off (+2) only the transmission counts: 2(1 - s)/s times 50 ohms.
    load.loadOrigin = LoadOrigin::Reload;
    // A reload keeps the cmMode set here instead of choosing one from the port count.
    // TwoPortTransmission gives the same 100 ohms from S21 alone.
    load.cmMode = CmMode::TwoPortTransmission;
    reloadText();
    EXPECT_NEAR(impedance(0).re, 100, 1e-4);

    // The same text read as .s1p gives one port, because the extension decides rather than the
    // number of columns; plots stop at pair 3.
    loadText("probe.s1p", s2p);
    EXPECT_EQ(sweep->portCount, 1);
    EXPECT_EQ(sweep->lastPlot, 3);
}

TEST_F(Reader, CompanionFile) {
    const std::string header = "# MHz S RI R 50\n";
    ASSERT_TRUE(
        writeFileText(dir.file("a.cm"), "! common mode\n# mhz s ri r 50\n1 0.5 0\n2 0.5 0\n"));
    loadFile("a.s1p", header + "1 0.2 0\n2 0.2 0\n");
    ASSERT_EQ(sweep->lastIndex, 1);
    EXPECT_EQ(load.companionPath, dir.file("a.cm"));
    // Found beside a fresh one-port load, the companion sets CompanionSuppressed and adds pairs 4
    // and 5.
    EXPECT_EQ(load.cmMode, CmMode::CompanionSuppressed);
    EXPECT_EQ(sweep->lastPlot, 5);
    EXPECT_FLOAT_EQ(sweep->plotPairs[5].first[0], 0.5f);
    // The companion's S = 0.5 gives 50 × 1.5/0.5 = 150 ohms.
    EXPECT_FLOAT_EQ(sweep->plotPairs[4].first[0], 150);  // the companion's impedance

    // Reloads keep the common-mode state the shell set: +1 reads the companion
    // but leaves the probe's impedance as measured; 0 does not look for it.
    const float suppressed = static_cast<float>(impedance(0).re);
    load.loadOrigin = LoadOrigin::Reload;
    load.cmMode = CmMode::CompanionShown;
    loadMeasurement(load, *sweep, *fit);
    EXPECT_EQ(sweep->lastPlot, 5);
    // 75 ohms is the probe's own 50 × 1.2/0.8 from S11 = 0.2, while the companion is still
    // plotted.
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).re), 75);
    EXPECT_NE(impedance(0).re, suppressed);
    load.cmMode = CmMode::None;
    loadMeasurement(load, *sweep, *fit);
    // With None the companion is not read, so plots stop at pair 3 and the mode stays None.
    EXPECT_EQ(sweep->lastPlot, 3);
    EXPECT_EQ(load.cmMode, CmMode::None);

    // A companion without the measurement's header loads nothing.
    ASSERT_TRUE(writeFileText(dir.file("a.cm"), "# MHz S MA R 50\n1 0.5 0\n"));
    loadFile("a.s1p", header + "1 0.2 0\n");
    // MA in the companion against RI in the measurement is enough for it not to count as the same
    // header, whereas a difference in letter case alone was accepted above.
    EXPECT_EQ(sweep->lastIndex, -1);
    EXPECT_EQ(load.report.failure, LoadFailure::CompanionHeaderMissing);

    // One that runs out of data lines empties the table.
    ASSERT_TRUE(writeFileText(dir.file("a.cm"), header + "1 0.5 0\n"));
    // The companion has one point against the measurement's two. Every point is dropped, not only
    // the second, and the message names both files.
    loadFile("a.s1p", header + "1 0.2 0\n2 0.2 0\n");
    EXPECT_EQ(sweep->lastIndex, -1);
    EXPECT_EQ(describeLoadFailure(load),
              "'" + dir.file("a.cm") + "' ends before the data of '" + dir.file("a.s1p") + "'");
}

// Whether two loads left the same points, curves and fit results.
void expectSameSweep(const Sweep& a, const Sweep& b) {
    ASSERT_EQ(a.lastIndex, b.lastIndex);
    EXPECT_EQ(a.lastPlot, b.lastPlot);
    EXPECT_EQ(a.portCount, b.portCount);
    EXPECT_EQ(a.fileVariant, b.fileVariant);
    EXPECT_EQ(a.dataFormat, b.dataFormat);
    EXPECT_EQ(a.commentWidth, b.commentWidth);
    // Per-point arrays are compared byte for byte over the lastIndex + 1 loaded entries, so the
    // values must be bit-identical, not merely close.
    const auto points = static_cast<std::size_t>(a.lastIndex + 1);
    EXPECT_EQ(std::memcmp(a.frequency, b.frequency, points * sizeof a.frequency[0]), 0);
    // The loop walks pointers to the Sweep's float columns, reading each one as a.*column.
    for (const auto column : {&Sweep::permittivity, &Sweep::conductivity, &Sweep::lossTangent,
                              &Sweep::skinDepth, &Sweep::fitResidual}) {
        EXPECT_EQ(std::memcmp(a.*column, b.*column, points * sizeof(float)), 0);
    }
    // Plot pairs and phase wraps are compared over their whole storage, so entries beyond the
    // points must match as well.
    EXPECT_EQ(std::memcmp(a.plotPairs, b.plotPairs, sizeof a.plotPairs), 0);
    EXPECT_EQ(std::memcmp(a.phaseWraps, b.phaseWraps, sizeof a.phaseWraps), 0);
}

TEST_F(Reader, TextInMemoryLoadsAsItsFileDoes) {
    const std::string measurement = "# MHz S RI R 50\n1 0.2 0\n2 0.2 0.1\n";
    const std::string companion = "! common mode\n# mhz s ri r 50\n1 0.5 0\n2 0.5 0.1\n";
    ASSERT_TRUE(writeFileText(dir.file("a.cm"), companion));
    loadFile("a.s1p", measurement);
    ASSERT_EQ(load.cmMode, CmMode::CompanionSuppressed);
    // A copy of the sweep loaded from file is kept before the same sweep is refilled from text.
    auto fromFile = std::make_unique<Sweep>(*sweep);
    load.loadOrigin = LoadOrigin::FreshTakingDimensions;
    // The text pair carries the companion's text next to the measurement's, while the settings
    // still hold the file's path.
    loadMeasurementText(load, {measurement, companion}, *sweep, *fit);
    EXPECT_EQ(load.cmMode, CmMode::CompanionSuppressed);
    expectSameSweep(*sweep, *fromFile);
    // Without companion text there is no companion, whatever lies beside the name.
    loadText("a.s1p", measurement);
    EXPECT_EQ(load.cmMode, CmMode::None);
    EXPECT_EQ(sweep->lastPlot, 3);

    // Instrument files from the test data directory, each with at least two points, must load
    // identically from disk and from their whole text.
    for (const char* name : {"ntwk1.s2p", "ring slot measured.s1p", "ex_7.ts"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VOK_TEST_DATA) + "/" + name;
        loadPath(path);
        ASSERT_GE(sweep->lastIndex, 1);
        *fromFile = *sweep;
        const std::string text = readFileText(path);
        load.loadOrigin = LoadOrigin::FreshTakingDimensions;
        loadMeasurementText(load, {text, std::nullopt}, *sweep, *fit);
        expectSameSweep(*sweep, *fromFile);
    }
}

TEST_F(Reader, WithoutCurvesTheFitIsTheSameAndThePairsStayUntouched) {
    ASSERT_TRUE(writeFileText(dir.file("a.cm"), "# MHz S RI R 50\n1 0.5 0\n2 0.5 0.1\n"));
    ASSERT_TRUE(writeFileText(dir.file("a.s1p"), "# MHz S RI R 50\n1 0.2 0.1\n2 0.3 0.1\n"));
    ASSERT_TRUE(
        writeFileText(dir.file("b.s2p"),
                      "# MHz S MA R 50\n1 0.2 10 0.9 5 0.8 4 0.3 2\n2 0.3 9 0.8 4 0.7 3 0.2 1\n"));
    for (const char* name : {"a.s1p", "b.s2p"}) {
        SCOPED_TRACE(name);
        loadPath(dir.file(name));
        auto bare = std::make_unique<Sweep>();
        LoadSettings quick;
        quick.measurementPath = dir.file(name);
        // keepCurves false is the only setting changed here besides the path, and the load goes
        // into a new Sweep.
        quick.keepCurves = false;
        loadMeasurement(quick, *bare, *fit);
        ASSERT_EQ(bare->lastIndex, 1);
        // The point count, plot count and fitted permittivity and conductivity must equal those of
        // the full load exactly.
        EXPECT_EQ(bare->lastIndex, sweep->lastIndex);
        EXPECT_EQ(bare->lastPlot, sweep->lastPlot);
        for (int i = 0; i <= 1; ++i) {
            EXPECT_EQ(bare->permittivity[i], sweep->permittivity[i]);
            EXPECT_EQ(bare->conductivity[i], sweep->conductivity[i]);
        }
        const auto empty = std::make_unique<Sweep>();
        // The plot pairs must stay byte for byte as in a default-constructed Sweep, so no curve
        // data is written.
        EXPECT_EQ(std::memcmp(bare->plotPairs, empty->plotPairs, sizeof empty->plotPairs), 0);
    }
}

TEST_F(Reader, DimensionsLineOnAFreshLoadOnly) {
    const std::string text = "!Dimensions 300 20 80 10 2 0 0 0 mm d\n# MHz S RI R 50\n1 0.2 0.1\n";
    loadText("a.s1p", text);
    // On a fresh load the line's 300 mm becomes 0.3 in buriedLength, and the origin comes back as
    // FreshKeepingProbe.
    EXPECT_EQ(load.geometry.buriedLength, 0.3f);
    EXPECT_EQ(load.loadOrigin, LoadOrigin::FreshKeepingProbe);

    load.geometry = {};
    load.loadOrigin = LoadOrigin::Reload;  // a reload keeps the geometry the shell holds
    // On a reload the line is ignored: the geometry cleared above stays at 0, while the point
    // still loads.
    reloadText();
    EXPECT_EQ(sweep->lastIndex, 0);
    EXPECT_EQ(load.geometry.buriedLength, 0);
}

TEST_F(Reader, DimensionsLineBeforeTheFirstPointDrivesTheFitWhereverItStands) {
    // Samples of eps_r 20 and 10 mS/m with this probe, 1.5 pF across it.
    const std::string dimensions = "!Dimensions 300 20 80 10 2 1.5 0 0 mm d\n";
    const std::string option = "# MHz S RI R 50\n";
    const std::string point = "10 0.6261429509768064 -0.2774567509803575\n";
    // There are three placements: before the option line, after it, and after a comment with a
    // blank line following. Each must take the sixth number, 1.5, as shuntCapacitance and fit the
    // soil to eps_r 20 and 10 mS/m.
    for (const std::string& text : {dimensions + option + point, option + dimensions + point,
                                    option + "! probe\n" + dimensions + "\n" + point}) {
        SCOPED_TRACE(text);
        load.geometry = {};  // no settings: a probe of zeros unless the line is taken
        loadText("a.s1p", text);
        ASSERT_EQ(sweep->lastIndex, 0);
        EXPECT_EQ(load.geometry.shuntCapacitance, 1.5f);
        EXPECT_NEAR(sweep->permittivity[0], 20, 1e-4);
        EXPECT_NEAR(sweep->conductivity[0], 10, 1e-4);
    }
}

TEST_F(Reader, SearchesThatNeedManyPassesStillConverge) {
    // The second point starts from the first one's result (permittivity 0)
    // and needs some 13,000 passes to reach its soil.
    loadText("slow.txt",
             "!Dimensions 740 0 283 15.4 4 0.272 0 0 mm\n#FREQ MHZ\n"
             "0.341307 11.356790841839441 48.43914901312798\n"
             "0.341459 24.947804943714193 -13.248814770458049\n");
    ASSERT_EQ(sweep->lastIndex, 1);
    // mostFitPasses must exceed 10000 but stay below maxFitPasses, which shows the search finished
    // before reaching its cap.
    EXPECT_GT(load.report.mostFitPasses, 10000);
    EXPECT_LT(load.report.mostFitPasses, maxFitPasses);
    const Complex measured{24.947804943714193, -13.248814770458049};
    const FrequencyContext context = prepareFrequency(load.geometry, fit->line, 0.341459, measured);
    // The model is rebuilt from the stored soil. Conductivity in mS/m times 0.001 and the line's
    // capacitanceFactor gives x, and permittivity times the frequency's admittanceScale gives y.
    const double x = sweep->conductivity[1] * 0.001 * fit->line.capacitanceFactor;
    const double y = sweep->permittivity[1] * context.admittanceScale;
    const Complex model = modelImpedance(context, x, y);
    // The stored soil (single precision) reproduces the measurement.
    EXPECT_NEAR(model.re, context.target.re, 1e-4 * std::abs(context.target.re));
    // Both tolerances scale with the real part of the target.
    EXPECT_NEAR(model.im, context.target.im, 1e-4 * std::abs(context.target.re));
}

// From the first point's soil (3.9, 27.9 mS/m) the search for the second,
// six times higher in frequency, runs away to the clamp; a second search from
// the load's start finds the soil the file was made from (a seeded random
// round-trip file).
TEST_F(Reader, ASearchThatRunsAwayFromThePreviousSoilLooksAgainFromTheStart) {
    loadText("probe.dat",
             "FREQ(Hz) TEMP RE(Z) IM(Z)\n"
             "5266297.02823 21.5 +7.8530078464e+01 +5.1185132435e+00\n"
             "!Dimensions 16.1621 0.0380377 5.21418 0.533642 0.351727 0.0054226 0 0 0 s\n"
             "34359738.368 21.5 +1.2126140420e+01 -1.0071219264e-01\n");
    // The two points are in Hz, about 5.27 and 34.36 MHz, with a !Dimensions line between them.
    // The residual of the second point must also pass soilFits.
    ASSERT_EQ(sweep->lastIndex, 1);
    EXPECT_NEAR(sweep->permittivity[0], 3.853474, 1e-4);
    EXPECT_NEAR(sweep->conductivity[0], 27.94446, 1e-3);
    EXPECT_NEAR(sweep->permittivity[1], 18.68704, 1e-3);
    EXPECT_NEAR(sweep->conductivity[1], 6.573724, 1e-3);
    EXPECT_TRUE(soilFits(sweep->fitResidual[1]));
}

TEST_F(Reader, ParameterLetterOfTheOptionLine) {
    // One-port Z and Y (normalised to R) are the impedance itself; S11 is shown.
    loadText("z.s1p", "# MHz Z RI R 50\n1 1.5 -0.2\n");
    ASSERT_EQ(sweep->lastIndex, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).re), 75);
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).im), -10);
    const Complex s11 = complexDivide({0.5, -0.2}, {2.5, -0.2});
    EXPECT_FLOAT_EQ(sweep->plotPairs[3].first[0], static_cast<float>(s11.re));
    EXPECT_FLOAT_EQ(sweep->plotPairs[3].second(0), static_cast<float>(s11.im));
    loadText("y.s1p", "# MHz Y MA R 50\n1 0.5 0\n");
    ASSERT_EQ(sweep->lastIndex, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).re), 100);
    loadText("none.s1p", "# MHz RI R 50\n1 0.2 0\n");  // no letter: S
    EXPECT_FLOAT_EQ(static_cast<float>(impedance(0).re), 75);

    // Two-port: the Y and Z matrices of 100 + j50 ohms in series with 200 and
    // 400 ohms to ground at the ports, over R = 50; the series element comes back.
    const Complex series{100, 50};
    // R/Z = 50/(100 + j50) = 0.4 − j0.2, so y11 = 0.25 + 0.4 − j0.2 = 0.65 − j0.2 and y22 = 0.125
    // + 0.4 − j0.2 = 0.525 − j0.2.
    const Complex through = complexDivide({50, 0}, series);  // R/Z
    const Complex y11{50.0 / 200 + through.re, through.im};
    const Complex y22{50.0 / 400 + through.re, through.im};
    // The off-diagonal term is −R/Z, because only the series element couples the two ports.
    const Complex y12{-through.re, -through.im};
    const Complex y11y22 = complexMultiply(y11, y22);
    const Complex y12y12 = complexMultiply(y12, y12);
    const Complex det{y11y22.re - y12y12.re, y11y22.im - y12y12.im};
    // Z is Y inverted: the diagonal terms swap and are divided by det, and the off-diagonal term
    // changes sign.
    const Complex z11 = complexDivide(y22, det);
    const Complex z22 = complexDivide(y11, det);
    const Complex z12 = complexDivide({-y12.re, -y12.im}, det);
    // Builds one data line at frequency 1. %.17g prints enough digits for each double to read back
    // exactly.
    const auto pairs = [](std::initializer_list<Complex> values) {
        char text[64];
        std::string line = "1";
        for (const Complex& v : values) {
            std::snprintf(text, sizeof text, " %.17g %.17g", v.re, v.im);
            line += text;
        }
        return line + "\n";
    };
    for (const std::string& text : {"# MHz Y RI R 50\n" + pairs({y11, y12, y12, y22}),
                                    "# MHz Z RI R 50\n" + pairs({z11, z12, z12, z22})}) {
        SCOPED_TRACE(text);
        loadText("network.s2p", text);
        ASSERT_EQ(sweep->lastIndex, 0);
        EXPECT_NEAR(impedance(0).re, 100, 1e-4);
        EXPECT_NEAR(impedance(0).im, 50, 1e-4);
        // Both the Y file and the Z file give the series 100 + j50 ohms back and plot up to pair
        // 6.
        EXPECT_EQ(sweep->lastPlot, 6);
    }

    for (const char letter : {'G', 'H'}) {
        SCOPED_TRACE(letter);
        loadText("h.s2p", std::string("# MHz ") + letter + " RI R 50\n1 1 0 0 0 0 0 1 0\n");
        // G and H parameters load nothing; they fail with UnreadableParameter and a message that
        // names the letter.
        EXPECT_EQ(sweep->lastIndex, -1);
        EXPECT_EQ(load.report.failure, LoadFailure::UnreadableParameter);
        EXPECT_EQ(describeLoadFailure(load), "'" + dir.file("h.s2p") + "' holds " + letter +
                                                 "-parameters; only S, Y and Z parameters can "
                                                 "be read");
    }
}

TEST_F(Reader, OnlyLinesThatLookLikeOptionLinesAreHeaders) {
    // Each of these stands before the real option line and must be passed over.
    const char* notOptionLines[] = {
        "# Created by the analyser",
        "# MHz S RI R 50 extra",
        "# MHz Q RI R 50",
        "# MHz S Z RI R 50",    // two parameter letters
        "# MHz S RI 50",        // a number that is no reference impedance
        "#\x01 MHz S RI R 50",  // a control byte
        "# MHz S\x7f RI R 50",
        "#FREQ\x02 MHz",
    };
    for (const char* bad : notOptionLines) {
        SCOPED_TRACE(bad);
        // Each rejected line comes before a real "# GHz S MA R 75". Reading back 3000 MHz and 75
        // ohms shows that the rejected line set nothing.
        loadText("a.s1p", std::string(bad) + "\n# GHz S MA R 75\n3 0.5 10\n");
        ASSERT_EQ(sweep->lastIndex, 0) << describeLoadFailure(load);
        EXPECT_EQ(sweep->referenceImpedance, 75);
        EXPECT_EQ(sweep->dataFormat, DataFormat::MagnitudeAngle);
        EXPECT_EQ(sweep->frequency[0], 3000);
    }
    struct Case {
        const char* header;
        float reference;
    };
    // These are accepted: no space after '#', letters in any order or case, and a reference in
    // exponent form or with '+'. Both a glued "R75" and a line with no R give the 50-ohm default.
    const Case optionLines[] = {
        {"#GHz S MA R 75", 75},     {"# GHZ MA S R 75", 75}, {"# ghz s ma r 7.5e1", 75},
        {"# GHz S MA R +75.0", 75}, {"# GHz S MA R75", 50},  {"# GHz MA", 50},
    };
    for (const Case& c : optionLines) {
        SCOPED_TRACE(c.header);
        loadText("a.s1p", std::string(c.header) + "\n3 0.5 10\n");
        ASSERT_EQ(sweep->lastIndex, 0) << describeLoadFailure(load);
        EXPECT_EQ(sweep->referenceImpedance, c.reference);
        EXPECT_EQ(sweep->frequency[0], 3000);
    }
    // A NUL byte before the first point: a binary file, or text in a wide
    // encoding, whatever "#" lines it holds.
    const std::string wide("#\0 \0M\0H\0z\0\n\0", 12);
    for (const std::string& text : {std::string("\x7f"
                                                "ELF\x02\x01\0\0\n#\n1 0.5 0\n",
                                                15),
                                    "# MHz S RI R 50\n\n" + std::string("1\0 2\n", 6), wide}) {
        // Each of the three holds a NUL before its first point: a binary header, a NUL inside the
        // first data line after a blank line, and text with a NUL after every character.
        loadText("binary.s1p", text);
        EXPECT_EQ(sweep->lastIndex, -1);
        EXPECT_EQ(describeLoadFailure(load), "'" + dir.file("binary.s1p") + "' is not a text file");
    }
    // After the first point a NUL-filled tail reads as before: frequency 0 ends
    // a Touchstone file.
    loadText("tail.s1p", "# MHz S RI R 50\n1 0.5 0\n" + std::string(100, '\0') + "\n");
    EXPECT_EQ(sweep->lastIndex, 0);
}

TEST_F(Reader, KeepsAtMost8192Points) {
    std::string text = "#FREQ MHz R X\n";
    // sweepCapacity + 10 lines at 1, 2, 3 MHz and so on, which is ten more points than the sweep
    // can hold.
    for (int i = 1; i <= sweepCapacity + 10; ++i) text += std::to_string(i) + " 50 -20\n";
    loadText("big.txt", text);
    // Only the first sweepCapacity points are kept: index sweepCapacity − 1 holds frequency
    // sweepCapacity, so the extra ten are dropped from the end.
    EXPECT_EQ(sweep->lastIndex, sweepCapacity - 1);
    EXPECT_EQ(sweep->frequency[sweepCapacity - 1], sweepCapacity);
}

TEST_F(Reader, FilesWithoutData) {
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe";
    struct Case {
        const char* name;
        std::string text;
        LoadFailure failure;
        const char* message;
    };
    // Empty text, data without an option line, bytes with a NUL in the header, and a header with
    // no data each give their own failure and message.
    const Case cases[] = {
        {"empty.s1p", "", LoadFailure::EmptyFile, "'%' is empty"},
        {"plain.s1p", "1 0.2 0.1\n2 0.3 0.1\n", LoadFailure::NoHeader, "no header line in '%'"},
        {"binary.s1p", std::string(png, sizeof png - 1), LoadFailure::NotText,
         "'%' is not a text file"},
        {"header.s1p", "! nothing\n# MHz S RI R 50\n", LoadFailure::NoPoints,
         "no data points in '%'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadText(c.name, c.text);
        EXPECT_EQ(sweep->lastIndex, -1);
        EXPECT_EQ(load.report.failure, c.failure);
        std::string message = c.message;
        message.replace(message.find('%'), 1, dir.file(c.name));
        EXPECT_EQ(describeLoadFailure(load), message);
    }
    // Open failures add the system's error text after the path, both for a missing file and for a
    // directory.
    loadPath(dir.file("missing.s1p"));
    EXPECT_EQ(describeLoadFailure(load),
              "cannot open '" + dir.file("missing.s1p") + "': No such file or directory");
    loadPath(dir.path());
    EXPECT_EQ(describeLoadFailure(load), "cannot open '" + dir.path() + "': Is a directory");
}

TEST_F(Reader, ALineBeyondTheLimitFailsInsteadOfGrowingWithoutBound) {
    // The data line plus maxLineBytes spaces goes past the limit, so nothing loads and the failure
    // is LineTooLong.
    loadText("long.s1p", "# MHz S RI R 50\n1 0.2 0.1" + std::string(maxLineBytes, ' ') + "\n");
    EXPECT_EQ(sweep->lastIndex, -1);
    EXPECT_EQ(load.report.failure, LoadFailure::LineTooLong);
    // A long line below the limit is read whole.
    loadText("long.s1p", "# MHz S RI R 50\n1" + std::string(1 << 20, ' ') + "0.2 0.1\n");
    ASSERT_EQ(sweep->lastIndex, 0);
    EXPECT_FLOAT_EQ(sweep->plotPairs[3].first[0], 0.2f);
}

TEST_F(Reader, InstrumentFiles) {
    struct Case {
        const char* name;
        int points;
        double firstMhz, lastMhz;
        int ports;
        float firstS11re;  // as stored for display: real part, or magnitude form converted
    };
    // ex_18 is in MA form, so its first S11 of 0.95 at −26 degrees is stored as 0.95 × cos(−26°),
    // about 0.854.
    const Case cases[] = {
        {"ntwk1.s2p", 91, 1000, 10000, 2, 0.0217920488f},
        {"delay_short.s1p", 201, 75000, 110000, 1, 0.45345337996f},
        {"ring slot measured.s1p", 101, 75000, 110000, 1, -0.067684517179f},
        {"ro,1.s1p", 201, 500000, 750000, 1, 0.04771157387f},
        {"ex_18.s2p", 2, 2000, 22000, 2, static_cast<float>(0.95 * std::cos(-26 * M_PI / 180))},
        {"test_encoding_ISO-8859-1.s2p", 1, 1000, 1000, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadPath(std::string(VOK_TEST_DATA) + "/" + c.name);
        ASSERT_EQ(sweep->lastIndex, c.points - 1) << describeLoadFailure(load);
        EXPECT_EQ(sweep->portCount, c.ports);
        EXPECT_NEAR(sweep->frequency[0], c.firstMhz, 1e-4);
        EXPECT_NEAR(sweep->frequency[c.points - 1], c.lastMhz, 1e-4);
        EXPECT_NEAR(sweep->plotPairs[3].first[0], c.firstS11re, 1e-6);
        // Every fitted permittivity and conductivity must lie between 0 and resultClamp, which
        // also rejects NaN.
        for (int i = 0; i <= sweep->lastIndex; ++i) {
            ASSERT_TRUE(sweep->permittivity[i] >= 0 && sweep->permittivity[i] <= resultClamp);
            ASSERT_TRUE(sweep->conductivity[i] >= 0 && sweep->conductivity[i] <= resultClamp);
        }
    }
}

}  // namespace
