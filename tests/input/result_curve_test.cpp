// The results curve between its records: where zav and `vok --nec` take
// their values.
#include "input/result_curve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace vok;

namespace {

std::unique_ptr<ResultBuffer> curve(std::initializer_list<ResultPoint> points) {
    auto buffer = std::make_unique<ResultBuffer>();
    for (const ResultPoint& p : points) buffer->points[++buffer->lastIndex] = p;
    return buffer;
}

TEST(ResultCurve, InterpolatesBetweenTheRecordsAroundAFrequency) {
    const auto three = curve({{1.0f, 10.0f, 2.0f}, {2.0f, 20.0f, 4.0f}, {4.0f, 10.0f, 0.0f}});
    struct Case {
        float frequency;
        bool covered;
        float permittivity;
        float conductivity;
    };
    const Case cases[] = {
        {0.5f, false, 0, 0},     // below the first record
        {1.0f, true, 10, 2},     // the first record itself
        {1.5f, true, 15, 3},     // halfway
        {2.0f, true, 20, 4},     // an inner record
        {3.0f, true, 15, 2},     // halfway, falling
        {4.0f, true, 10, 0},     // the last record
        {4.0001f, false, 0, 0},  // above the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        float permittivity = -1;
        float conductivity = -1;
        EXPECT_EQ(interpolateResults(*three, c.frequency, permittivity, conductivity), c.covered);
        if (!c.covered) continue;
        EXPECT_FLOAT_EQ(permittivity, c.permittivity);
        EXPECT_FLOAT_EQ(conductivity, c.conductivity);
    }
}

TEST(ResultCurve, CoversNothingWithFewerThanTwoRecords) {
    float permittivity = 0;
    float conductivity = 0;
    EXPECT_FALSE(interpolateResults(*curve({}), 1.0f, permittivity, conductivity));
    EXPECT_FALSE(
        interpolateResults(*curve({{1.0f, 10.0f, 2.0f}}), 1.0f, permittivity, conductivity));
}

TEST(ResultCurve, TwoRecordsAtOneFrequencyGiveTheFirst) {
    const auto twice = curve({{1.0f, 10.0f, 2.0f}, {1.0f, 30.0f, 6.0f}, {2.0f, 40.0f, 8.0f}});
    float permittivity = 0;
    float conductivity = 0;
    ASSERT_TRUE(interpolateResults(*twice, 1.0f, permittivity, conductivity));
    EXPECT_EQ(permittivity, 10.0f);
    EXPECT_EQ(conductivity, 2.0f);
}

}  // namespace
