// Interpolation of result curves and the vector average by length and angle.
#include "zav/averaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/picture_template.h"

namespace {

std::unique_ptr<ResultBuffer> curve(std::initializer_list<ResultPoint> points) {
    auto buffer = std::make_unique<ResultBuffer>();
    for (const ResultPoint& p : points) buffer->points[++buffer->lastIndex] = p;
    return buffer;
}

FrequencyRow rowAt(float frequency) {
    FrequencyRow row;
    row.frequency = frequency;
    return row;
}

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
        EXPECT_FLOAT_EQ(rows[0].minPermittivity, c.permittivity);
        EXPECT_FLOAT_EQ(rows[0].maxConductivity, c.conductivity);
        EXPECT_NEAR(averagePermittivity(rows[0]), c.permittivity, 1e-4);
        EXPECT_NEAR(averageConductivity(rows[0]), c.conductivity, 1e-4);
    }
}

TEST(Averaging, EmptyOrSingleRecordCurvesNeverContribute) {
    std::vector<FrequencyRow> rows = {rowAt(10.0f)};
    accumulateMeasurement(rows, *curve({}), 1.0f);
    accumulateMeasurement(rows, *curve({{10, 30, 5}}), 1.0f);
    EXPECT_EQ(rows[0].count, 0);
}

TEST(Averaging, RepeatedFirstFrequencyTakesTheFirstRecord) {
    std::vector<FrequencyRow> rows = {rowAt(10.0f)};
    accumulateMeasurement(rows, *curve({{10, 30, 5}, {10, 40, 6}}), 1.0f);
    EXPECT_EQ(rows[0].count, 1);
    EXPECT_EQ(rows[0].minPermittivity, 30.0f);
}

TEST(Averaging, AveragesVectorsByLengthAndAngle) {
    std::vector<FrequencyRow> rows = {rowAt(100.0f)};
    accumulateMeasurement(rows, *curve({{50, 10, 10}, {150, 10, 10}}), 1.0f);
    accumulateMeasurement(rows, *curve({{50, 20, 0}, {150, 20, 0}}), 3.0f);
    const FrequencyRow& row = rows[0];
    EXPECT_EQ(row.count, 2);
    EXPECT_NEAR(row.magnitudeSum, 74.14f, 0.01f);
    EXPECT_NEAR(row.angleSum, 5.498f, 0.001f);
    EXPECT_EQ(row.weightSum, 4.0f);
    EXPECT_EQ(renderStatement("###.#", averagePermittivity(row)), " 18.2");
    EXPECT_EQ(renderStatement("###.#", averageConductivity(row)), "  3.6");
    EXPECT_EQ(row.minPermittivity, 10.0f);
    EXPECT_EQ(row.maxPermittivity, 20.0f);
    EXPECT_EQ(row.minConductivity, 0.0f);
    EXPECT_EQ(row.maxConductivity, 10.0f);
}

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
    accumulateMeasurement(unweighted, *curve({{50, 30, 2}, {150, 30, 2}}), 0.0f);
    EXPECT_FALSE(std::isfinite(averagePermittivity(unweighted[0])));
}

TEST(Averaging, AngleIsAnArctangentOfTheQuotient) {
    // σ = 0 points straight along the permittivity axis; a negative σ flips
    // the angle instead of giving a negative average conductivity; a zero
    // vector adds nothing to the angle.
    std::vector<FrequencyRow> rows = {rowAt(1.0f), rowAt(2.0f), rowAt(3.0f)};
    accumulateMeasurement(rows, *curve({{1, 20, 0}, {2, 20, -20}, {3, 0, 0}, {4, 0, 0}}), 1.0f);
    EXPECT_FLOAT_EQ(rows[0].angleSum, static_cast<float>(M_PI / 2));
    EXPECT_FLOAT_EQ(rows[1].angleSum, static_cast<float>(-M_PI / 4));
    EXPECT_GE(averageConductivity(rows[1]), 0.0f);
    EXPECT_EQ(rows[2].angleSum, 0.0f);
    EXPECT_EQ(rows[2].count, 1);
}

TEST(Averaging, MaximaStayAtZeroForNegativeValues) {
    std::vector<FrequencyRow> rows = {rowAt(5.0f)};
    accumulateMeasurement(rows, *curve({{1, -3, -2}, {9, -3, -2}}), 1.0f);
    EXPECT_EQ(rows[0].maxPermittivity, 0.0f);
    EXPECT_EQ(rows[0].maxConductivity, 0.0f);
    EXPECT_EQ(rows[0].minPermittivity, -3.0f);
}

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

    readResults("", *buffer);
    EXPECT_EQ(buffer->lastIndex, -1);

    std::string many;
    for (int i = 0; i < maxResultPoints + 5; ++i) many += std::to_string(i) + ".000000,1,2\r\n";
    readResults(many, *buffer);
    EXPECT_EQ(buffer->lastIndex, maxResultPoints - 1);
    EXPECT_EQ(buffer->points[maxResultPoints - 1].frequency,
              static_cast<float>(maxResultPoints - 1));
}

}  // namespace
