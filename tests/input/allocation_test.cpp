// A load allocates nothing per point: once its buffers have grown, loading a
// file of any length allocates nothing at all.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "input/measurement_reader.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {
std::atomic<long> allocationCount{0};
}  // namespace

// Counting replacements of the global allocation functions for this test binary.
void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(Allocation, ALoadAllocatesNothingPerPoint) {
    TempDir dir;
    struct Variant {
        const char* name;
        MeasurementPlan plan;
    };
    MeasurementPlan companion;
    companion.companion = true;
    MeasurementPlan twoPort;
    twoPort.ports = 2;
    twoPort.format = DataFormat::MagnitudeAngle;
    // Version 2: keyword lines, [Reference] on the line after it, one
    // triangle of the matrix and every point over several lines.
    MeasurementPlan version2 = twoPort;
    version2.keywordLines = true;
    version2.referenceKeyword = true;
    version2.matrixFormat = 'U';
    version2.splitPoints = true;
    version2.parameter = 'Z';
    MeasurementPlan version2Companion = companion;
    version2Companion.keywordLines = true;
    version2Companion.referenceKeyword = true;
    const Variant variants[] = {{"probe.s1p", companion},
                                {"probe.s2p", twoPort},
                                {"probe.ts", version2},
                                {"companion.ts", version2Companion}};

    auto sweep = std::make_unique<Sweep>();
    auto fit = std::make_unique<FitState>();
    LoadSettings load;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        MeasurementPlan small = v.plan;
        small.points = 10;
        MeasurementPlan large = v.plan;
        large.points = 3000;
        const std::string smallPath = dir.file(std::string("small-") + v.name);
        const std::string largePath = dir.file(std::string("large-") + v.name);
        ASSERT_TRUE(writeMeasurementFile(smallPath, small));
        ASSERT_TRUE(writeMeasurementFile(largePath, large));

        auto countLoad = [&](const std::string& path, int points) {
            load.measurementPath = path;
            load.loadOrigin = LoadOrigin::FreshTakingDimensions;
            const long before = allocationCount.load();
            loadMeasurement(load, *sweep, *fit);
            const long used = allocationCount.load() - before;
            EXPECT_EQ(sweep->lastIndex, points - 1);
            return used;
        };
        countLoad(largePath, large.points);  // grows the buffers
        EXPECT_EQ(countLoad(smallPath, small.points), 0);
        EXPECT_EQ(countLoad(largePath, large.points), 0);
    }
}

}  // namespace
