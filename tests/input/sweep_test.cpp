// A Sweep from newSweep starts exactly as a value-initialised one.
#include "input/sweep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

using namespace vok;

namespace {

TEST(NewSweep, StartsEqualToAFreshSweep) {
    static_assert(std::is_trivially_destructible_v<Sweep> && std::is_aggregate_v<Sweep>,
                  "newSweep creates the Sweep in zero-filled memory");
    const SweepPointer sweep = newSweep();
    ASSERT_NE(sweep, nullptr);
    // Value-initialisation zeroes padding too, so the bytes compare.
    const auto fresh = std::make_unique<Sweep>();
    EXPECT_EQ(std::memcmp(sweep.get(), fresh.get(), sizeof(Sweep)), 0);
    EXPECT_EQ(sweep->lastIndex, -1);
}

}  // namespace
