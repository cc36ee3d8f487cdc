// Interpolation of result curves and the vector average by length and angle.
#include "zav/averaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/picture_template.h"

using namespace vok;
using namespace zav;

namespace {

// Each point goes into the slot after lastIndex, so lastIndex ends as the index of the final
// point. readResults keeps the same convention: two records leave it at 1, and none leave it at
// -1.
std::unique_ptr<ResultBuffer> curve(std::initializer_list<ResultPoint> points) {
    auto buffer = std::make_unique<ResultBuffer>();
    for (const ResultPoint& p : points) buffer->points[++buffer->lastIndex] = p;
    return buffer;
}

// Only the frequency is set. The tests then read the accumulators from their defaults: a row that
// no curve reaches keeps count 0, weightSum 0 and maxPermittivity 0.
FrequencyRow rowAt(float frequency) {
    FrequencyRow row;
    row.frequency = frequency;
    return row;
}

// The points between records are interpolated linearly. At 15, halfway between (10, 30, 5) and
// (20, 20, 10), permittivity is 30 + 0.5·(20 − 30) = 25 and conductivity is 5 + 0.5·(10 − 5) =
// 7.5. Both end records count, but any frequency outside them, even by 0.01, adds nothing.
TEST(Averaging, InterpolatesOnlyInsideTheCurve) {
    struct Case {
        float frequency;
        int count;
        float permittivity;
        float conductivity;
    };
    const Case cases[] = {
        {10.0f, 1, 30.0f, 5.0f},                            // the first record itself
        {15.0f, 1, 25.0f, 7.5f}, {20.0f, 1, 20.0f, 10.0f},  // an inner record
        {40.0f, 1, 12.0f, 4.0f},                            // the last record
        {9.99f, 0, 0, 0},                                   // below the first record
        {40.5f, 0, 0, 0},                                   // above the last
    };
    const auto buffer = curve({{10, 30, 5}, {20, 20, 10}, {40, 12, 4}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        std::vector<FrequencyRow> rows = {rowAt(c.frequency)};
        accumulateMeasurement(rows, *buffer, 1.0f);
        EXPECT_EQ(rows[0].count, c.count);
        if (c.count == 0) {
            EXPECT_EQ(rows[0].maxPermittivity, 0.0f);
            EXPECT_EQ(rows[0].weightSum, 0.0f);
            continue;
        }
        // With a single contribution the minimum, maximum and average all equal the interpolated
        // value. The averages go through length and angle and back, hence the tolerance instead of
        // exact equality.
        EXPECT_FLOAT_EQ(rows[0].minPermittivity, c.permittivity);
        EXPECT_FLOAT_EQ(rows[0].maxConductivity, c.conductivity);
        EXPECT_NEAR(averagePermittivity(rows[0]), c.permittivity, 1e-4);
        EXPECT_NEAR(averageConductivity(rows[0]), c.conductivity, 1e-4);
    }
}

// Neither curve has a segment to interpolate on, so even a record at exactly the row's frequency
// is not counted.
TEST(Averaging, EmptyOrSingleRecordCurvesNeverContribute) {
    std::vector<FrequencyRow> rows = {rowAt(10.0f)};
    accumulateMeasurement(rows, *curve({}), 1.0f);
    accumulateMeasurement(rows, *curve({{10, 30, 5}}), 1.0f);
    EXPECT_EQ(rows[0].count, 0);
}

// Two records at one frequency make a zero-width segment. The row is counted once, with the first
// record's 30 and not the second's 40.
TEST(Averaging, RepeatedFirstFrequencyTakesTheFirstRecord) {
    std::vector<FrequencyRow> rows = {rowAt(10.0f)};
    accumulateMeasurement(rows, *curve({{10, 30, 5}, {10, 40, 6}}), 1.0f);
    EXPECT_EQ(rows[0].count, 1);
    EXPECT_EQ(rows[0].minPermittivity, 30.0f);
}

// Each vector adds weight·length to magnitudeSum and weight·atan(ε/σ) to angleSum. (10, 10) gives
// 14.142 and π/4, and (20, 0) with weight 3 gives 60 and 3·π/2. The sums are 74.14 and 5.498, so M
// = 18.54 and A = 1.3745. Then M·sin(A) = 18.2 and M·cos(A) = 3.6.
TEST(Averaging, AveragesVectorsByLengthAndAngle) {
    std::vector<FrequencyRow> rows = {rowAt(100.0f)};
    accumulateMeasurement(rows, *curve({{50, 10, 10}, {150, 10, 10}}), 1.0f);
    accumulateMeasurement(rows, *curve({{50, 20, 0}, {150, 20, 0}}), 3.0f);
    const FrequencyRow& row = rows[0];
    EXPECT_EQ(row.count, 2);
    EXPECT_NEAR(row.magnitudeSum, 74.14f, 0.01f);
    EXPECT_NEAR(row.angleSum, 5.498f, 0.001f);
    EXPECT_EQ(row.weightSum, 4.0f);
    // The picture "###.#" gives five characters with one decimal, padded on the left with spaces.
    EXPECT_EQ(renderStatement("###.#", averagePermittivity(row)), " 18.2");
    EXPECT_EQ(renderStatement("###.#", averageConductivity(row)), "  3.6");
    // The minima and maxima take the raw interpolated values, whatever their weight.
    EXPECT_EQ(row.minPermittivity, 10.0f);
    EXPECT_EQ(row.maxPermittivity, 20.0f);
    EXPECT_EQ(row.minConductivity, 0.0f);
    EXPECT_EQ(row.maxConductivity, 10.0f);
}

// Weight 0 adds nothing to the weighted sums, yet it raises count and can set a minimum or
// maximum. The averages stay those of the first curve alone: length 14.14 at angle π/4 gives 10
// for both.
TEST(Averaging, WeightZeroCountsInMinimumAndMaximumOnly) {
    std::vector<FrequencyRow> rows = {rowAt(100.0f)};
    accumulateMeasurement(rows, *curve({{50, 10, 10}, {150, 10, 10}}), 1.0f);
    accumulateMeasurement(rows, *curve({{50, 30, 2}, {150, 30, 2}}), 0.0f);
    EXPECT_EQ(rows[0].count, 2);
    EXPECT_EQ(rows[0].maxPermittivity, 30.0f);
    EXPECT_NEAR(averagePermittivity(rows[0]), 10.0f, 1e-4);
    EXPECT_NEAR(averageConductivity(rows[0]), 10.0f, 1e-4);

    // Only weight 0: no average exists, and the value says so rather than showing a number.
    std::vector<FrequencyRow> unweighted = {rowAt(100.0f)};
    // With weightSum 0 the averages divide the sums by zero, so no finite number comes out.
    accumulateMeasurement(unweighted, *curve({{50, 30, 2}, {150, 30, 2}}), 0.0f);
    EXPECT_FALSE(std::isfinite(averagePermittivity(unweighted[0])));
}

TEST(Averaging, AngleIsAnArctangentOfTheQuotient) {
    // σ = 0 points straight along the permittivity axis; a negative σ flips
    // the angle instead of giving a negative average conductivity; a zero
    // vector adds nothing to the angle.
    std::vector<FrequencyRow> rows = {rowAt(1.0f), rowAt(2.0f), rowAt(3.0f)};
    // Each row sits exactly on a record: (20, 0), (20, −20) and the zero vector (0, 0).
    accumulateMeasurement(rows, *curve({{1, 20, 0}, {2, 20, -20}, {3, 0, 0}, {4, 0, 0}}), 1.0f);
    EXPECT_FLOAT_EQ(rows[0].angleSum, static_cast<float>(M_PI / 2));
    // The angle is atan(20 / −20) = −π/4 rather than 3π/4, and its cosine is positive.
    EXPECT_FLOAT_EQ(rows[1].angleSum, static_cast<float>(-M_PI / 4));
    EXPECT_GE(averageConductivity(rows[1]), 0.0f);
    EXPECT_EQ(rows[2].angleSum, 0.0f);
    EXPECT_EQ(rows[2].count, 1);
}

TEST(Averaging, AverageConductivityOfNonNegativeInputsIsNeverNegative) {
    // Angles of π/2 (σ = 0) or a hair below it (σ tiny beside ε) summed in
    // single precision land slightly above π/2, where the cosine is negative.
    struct Contribution {
        float permittivity;
        float conductivity;
        float weight;
    };
    struct Case {
        const char* name;
        std::vector<Contribution> inputs;
        const char* permittivity;
        const char* conductivity;
    };
    // The row at 5 MHz of measurements that each hold one value throughout.
    const auto averaged = [](const std::vector<Contribution>& inputs) {
        // Each contribution becomes a flat curve from 1 to 9, so the row at 5 interpolates to
        // exactly the given values.
        std::vector<FrequencyRow> rows = {rowAt(5.0f)};
        for (const Contribution& in : inputs) {
            accumulateMeasurement(rows,
                                  *curve({{1, in.permittivity, in.conductivity},
                                          {9, in.permittivity, in.conductivity}}),
                                  in.weight);
        }
        return rows;
    };
    // With σ = 0 every length equals ε. For "weighted" that gives (0.25·20 + 3·40) / 3.25 = 38.46,
    // shown as 38.5.
    const Case cases[] = {
        {"conductivity 0", {{20, 0, 1}}, " 20.0", "  0.0"},
        {"three at conductivity 0", {{20, 0, 1}, {30, 0, 1}, {25, 0, 1}}, " 25.0", "  0.0"},
        {"weighted", {{20, 0, 0.25f}, {40, 0, 3}}, " 38.5", "  0.0"},
        {"tiny beside the permittivity", {{30, 1e-6f, 1}, {30, 2e-6f, 2}}, " 30.0", "  0.0"},
        {"tiny and zero", {{999.9f, 1e-5f, 1}, {999.9f, 0, 1}}, "999.9", "  0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FrequencyRow> rows = averaged(c.inputs);
        // A negative zero passes EXPECT_GE, so signbit rules it out separately.
        EXPECT_GE(averageConductivity(rows[0]), 0.0f);
        EXPECT_FALSE(std::signbit(averageConductivity(rows[0])));
        EXPECT_EQ(renderStatement("###.#", averagePermittivity(rows[0])), c.permittivity);
        EXPECT_EQ(renderStatement("###.#", averageConductivity(rows[0])), c.conductivity);
    }

    // With a negative weight or value among the inputs the mean angle may lie
    // beyond π/2 (in earnest, or by rounding as above): those averages stay the
    // plain M·sin(A) and M·cos(A).
    const Case others[] = {
        {"negative weight", {{20, 0, 2}, {20, 5, -1}}, "", ""},
        {"negative conductivity", {{20, 0, 1}, {20, 0, 1}, {20, -1e-30f, 1e-9f}}, "", ""},
        {"negative permittivity", {{20, 0, 1}, {20, 0, 1}, {-1e-30f, 20, 1e-9f}}, "", ""},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        const std::vector<FrequencyRow> rows = averaged(c.inputs);
        const FrequencyRow& row = rows[0];
        // The test repeats the division in double precision from the float sums. EXPECT_EQ then
        // requires the averages to be computed exactly this way and rounded to float once.
        const double magnitude = static_cast<double>(row.magnitudeSum) / row.weightSum;
        const double angle = static_cast<double>(row.angleSum) / row.weightSum;
        // For "negative weight" the angle sum is 2·π/2 − atan(20/5) = 1.816, and weightSum is 1.
        // The mean angle therefore lies past π/2 ≈ 1.571.
        EXPECT_GT(angle, M_PI / 2);
        EXPECT_EQ(averagePermittivity(row), static_cast<float>(magnitude * std::sin(angle)));
        EXPECT_EQ(averageConductivity(row), static_cast<float>(magnitude * std::cos(angle)));
    }
}

TEST(Averaging, MaximaStayAtZeroForNegativeValues) {
    std::vector<FrequencyRow> rows = {rowAt(5.0f)};
    // The maxima start at 0 and only rise, so negative values leave them there. The minimum takes
    // −3.
    accumulateMeasurement(rows, *curve({{1, -3, -2}, {9, -3, -2}}), 1.0f);
    EXPECT_EQ(rows[0].maxPermittivity, 0.0f);
    EXPECT_EQ(rows[0].maxConductivity, 0.0f);
    EXPECT_EQ(rows[0].minPermittivity, -3.0f);
}

// Each record is frequency, permittivity and conductivity separated by commas and ended by CRLF. A
// three-digit exponent such as "e-005" is read too, and "7,8" lacks a third value, so it is not
// counted.
TEST(Averaging, ReadsResultRecords) {
    auto buffer = std::make_unique<ResultBuffer>();
    readResults("100.000000,80,12.5\r\n0.050000,1.5e-005,-3\r\n7,8", *buffer);
    ASSERT_EQ(buffer->lastIndex, 1);  // the incomplete last record does not count
    EXPECT_EQ(buffer->points[0].frequency, 100.0f);
    EXPECT_EQ(buffer->points[0].permittivity, 80.0f);
    EXPECT_EQ(buffer->points[0].conductivity, 12.5f);
    EXPECT_EQ(buffer->points[1].frequency, 0.05f);
    EXPECT_EQ(buffer->points[1].permittivity, 1.5e-5f);
    EXPECT_EQ(buffer->points[1].conductivity, -3.0f);

    // Reading empty text resets lastIndex to -1, so each read replaces what the buffer held.
    readResults("", *buffer);
    EXPECT_EQ(buffer->lastIndex, -1);

    std::string many;
    // Record i has frequency i, so the last slot kept must hold maxResultPoints − 1. The five
    // records beyond it are dropped.
    for (int i = 0; i < maxResultPoints + 5; ++i) many += std::to_string(i) + ".000000,1,2\r\n";
    readResults(many, *buffer);
    EXPECT_EQ(buffer->lastIndex, maxResultPoints - 1);
    EXPECT_EQ(buffer->points[maxResultPoints - 1].frequency,
              static_cast<float>(maxResultPoints - 1));
}

}  // namespace
