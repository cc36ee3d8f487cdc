// A full sweep of 8192 points made of the values that break the arithmetic:
// S11 = 1 and S21 = S12 = 0 (divisions by zero), impedances of a megaohm and
// beyond, zero, negative and infinite frequencies, NaN and infinity spelled in
// the file, numbers past the double range. The load keeps 8192 points, clamps
// every stored impedance and result, and the results file is written with a
// finite permittivity and conductivity on every line.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "input/measurement_reader.h"
#include "model/fit.h"
#include "tests/support/test_files.h"
#include "tests/support/typical_probe.h"
#include "vok/batch.h"

using namespace vok;

namespace {

struct ExtremeFile {
    const char* name;
    const char* header;
    // The line for point i (frequency and samples), cycling through the extremes.
    std::vector<std::string> samples;
    bool frequencyGiven;  // the samples include the frequency
};

std::string fileText(const ExtremeFile& file, int lines) {
    std::string text = std::string(file.header) + "\n";
    for (int i = 0; i < lines; ++i) {
        const std::string& sample = file.samples[static_cast<std::size_t>(i) % file.samples.size()];
        text += file.frequencyGiven ? sample : std::to_string(i + 1) + " " + sample;
        text += "\n";
    }
    return text;
}

const ExtremeFile extremeFiles[] = {
    {"probe.s1p",
     "# MHz S RI R 50",
     {"1 0", "-1 0", "1.0000001 0", "1e6 1e6", "nan inf", "inf -inf", "1e999 0", "-1e999 1e-320",
      "2D308 -2D308", "0 0"},
     false},
    {"probe.s2p",
     "# MHz S MA R 50",
     {"1 0 0 0 0 0 1 0", "1 0 1e999 90 -1e999 0 0 0", "nan nan nan nan nan nan nan nan",
      "1e6 1e6 1e6 1e6 1e6 1e6 1e6 1e6", "0 0 0 0 0 0 0 0"},
     false},
    {"probe.cm.s1p",  // decibels: 10^(a/20) overflows for large a
     "# GHz S DB R 1e-30",
     {"400 0", "-400 0", "1e300 1e300", "0 -1e999"},
     false},
    {"probe.csv",
     "#FREQ MHZ RE IM",
     {"0 1e6 1e6", "-10 -1e6 -1e6", "1e-300 1e999 -1e999", "1e300 0 0", "1e999 1e-300 1e300",
      "nan 5 5", "-inf 1e6 -1e6", "20 1000001 -1000001"},
     true},
};

bool withinResultRange(float value) {
    return std::isfinite(value) && value >= 0 && value <= 9999.9f;
}

TEST(ExtremeValues, FullSweepIsClampedAndWrittenWithFiniteResults) {
    for (const ExtremeFile& file : extremeFiles) {
        SCOPED_TRACE(file.name);
        TempDir dir;
        const std::string path = dir.file(file.name);
        ASSERT_TRUE(writeFileText(path, fileText(file, sweepCapacity + 100)));

        // The typical probe, and the all-zero one of a panel without
        // settings: the hardest fit.
        for (const ProbeGeometry& probe : {typicalProbe(), ProbeGeometry{}}) {
            SCOPED_TRACE(probe.buriedLength == 0 ? "all-zero probe" : "typical probe");
            auto load = std::make_unique<LoadSettings>();
            auto sweep = std::make_unique<Sweep>();
            auto fit = std::make_unique<FitState>();
            load->measurementPath = path;
            load->geometry = probe;
            loadMeasurement(*load, *sweep, *fit);
            ASSERT_EQ(sweep->lastIndex, sweepCapacity - 1) << describeLoadFailure(*load);
            const CurvePair& impedance = sweep->plotPairs[2];
            for (int i = 0; i <= sweep->lastIndex; ++i) {
                SCOPED_TRACE(i);
                ASSERT_TRUE(impedance.first[i] >= 0 && impedance.first[i] <= 1e6f);
                ASSERT_TRUE(std::fabs(impedance.second(i)) <= 1e6f);
                ASSERT_TRUE(withinResultRange(sweep->permittivity[i]));
                ASSERT_TRUE(withinResultRange(sweep->conductivity[i]));
                ASSERT_TRUE(std::isfinite(sweep->lossTangent[i]) &&
                            sweep->lossTangent[i] <= 9999.9f);
                ASSERT_TRUE(std::isfinite(sweep->skinDepth[i]) && sweep->skinDepth[i] <= 9999.9f);
            }
        }

        // Batch mode with the typical probe writes finite results; without
        // settings (an all-zero probe) it converts nothing.
        const std::string results = dir.file("results.txt");
        ASSERT_EQ(runBatch(path, results, ProbeSource{dir.file("no-vok.ini"), typicalProbe()}), 0);
        bool parsed = false;
        const std::vector<ResultsLine> lines = parseResultsText(readFileText(results), &parsed);
        EXPECT_TRUE(parsed);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(sweepCapacity));
        for (const ResultsLine& line : lines) {
            ASSERT_TRUE(std::isfinite(line.permittivity) && line.permittivity >= 0 &&
                        line.permittivity <= 9999.9);
            ASSERT_TRUE(std::isfinite(line.conductivity) && line.conductivity >= 0 &&
                        line.conductivity <= 9999.9);
        }
        EXPECT_EQ(runBatch(path, dir.file("none.txt"), dir.file("no-vok.ini")), 1);
        EXPECT_FALSE(fileExists(dir.file("none.txt")));
    }
}

}  // namespace
