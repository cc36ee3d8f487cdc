// CSV numbers: floats exactly as printf "%.9g" writes them, over many floats,
// and doubles in texts that read back exactly.
#include "common/csv_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace vok;

namespace {

std::string printed(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string csvFloat(float value) {
    std::string out;
    appendCsvFloat(out, value);
    return out;
}

TEST(CsvText, FloatsAsPrintfNineDigitsBitForBit) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float special[] = {
        0.0f,  -0.0f,        1.0f,        0.1f,  9999.9f, 1e-3f,
        1e9f,  999999999.0f, 99999.9961f, 1e-5f, 1.5e-9f, 123456789.0f,
        3e38f, 1e-38f,       1e-45f,      inf,   -inf,    std::numeric_limits<float>::quiet_NaN()};
    for (const float v : special) {
        SCOPED_TRACE(printed(v));
        EXPECT_EQ(csvFloat(v), printed(v));
    }
    // Every exponent, random mantissas; and the powers of ten with their neighbours.
    std::mt19937 random(14);
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (csvFloat(v) != printed(v)) {
            ADD_FAILURE() << csvFloat(v) << " != " << printed(v);
            break;
        }
    }
    // A sweep through every binade: one float in 4099 of all bit patterns.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 4099) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float v;
        std::memcpy(&v, &pattern, sizeof v);
        if (csvFloat(v) != printed(v)) {
            ADD_FAILURE() << csvFloat(v) << " != " << printed(v);
            break;
        }
    }
    // Nine-digit results right at a rounding tie or at 10^9: 999999999.5 and
    // 12345678.5 are floats exactly, as are 2^24 + 1 scaled by powers of two.
    for (const float v : {999999999.5f, 999999936.0f, 1e9f, 99999999.5f, 12345678.5f, 0.5f, 2.5f,
                          16777217.0f, 1.000000005f, 9.999999995f, 8388608.5f}) {
        for (const float w :
             {v, -v, v / 1024, v * 1024, std::nextafter(v, 0.0f), std::nextafter(v, inf)}) {
            SCOPED_TRACE(printed(w));
            EXPECT_EQ(csvFloat(w), printed(w));
        }
    }
    for (int e = -40; e <= 38; ++e) {
        const float p = static_cast<float>(std::pow(10.0, e));
        for (const float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, inf)}) {
            SCOPED_TRACE(printed(v));
            EXPECT_EQ(csvFloat(v), printed(v));
        }
    }
}

TEST(CsvText, DoublesInTheShortestTextThatReadsBack) {
    for (const double v : {0.1, 75349.9999999, 3000.123456789, 1e-3, 2147.483648, 1e300}) {
        std::string out;
        appendCsvDouble(out, v);
        EXPECT_EQ(std::strtod(out.c_str(), nullptr), v) << out;
    }
    std::string out;
    appendCsvDouble(out, 0.1);
    EXPECT_EQ(out, "0.1");
}

}  // namespace
