// The results curve between its records: where zav and `vok --nec` take
// their values.
#include "input/result_curve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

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

// A value rests on a record where no soil fits when that record takes a share
// of it: at the record itself, or anywhere between it and a neighbour; a value
// at the good record beside it does not.
TEST(ResultCurve, AValueRestsOnTheRecordsThatTakeAShareOfIt) {
    auto four = curve({{1, 10, 2}, {2, 20, 4}, {3, 30, 6}, {4, 40, 8}});
    readResults("1,10,2\r\n2,20,4\r\n3,30,6\r\n4,40,8\r\n", *four);
    markUnfitRecords("3,3.000000\r\n9,9.000000\r\n0,0\r\n", *four);  // beyond: passed over
    EXPECT_EQ(std::vector<int>(four->unfit, four->unfit + 5), (std::vector<int>{0, 0, 1, 0, 0}));
    struct Case {
        float frequency;
        bool onUnfit;
    };
    const Case cases[] = {
        {1.0f, false}, {2.0f, false}, {2.01f, true}, {3.0f, true},
        {3.99f, true}, {4.0f, false}, {5.0f, false},  // beyond the curve: no value at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        EXPECT_EQ(restsOnUnfitRecord(*four, placeInResults(*four, c.frequency)), c.onUnfit);
    }
    // Reading the results again leaves no record marked.
    readResults("1,10,2\r\n2,20,4\r\n3,30,6\r\n", *four);
    EXPECT_FALSE(restsOnUnfitRecord(*four, placeInResults(*four, 3.0f)));
}

}  // namespace
