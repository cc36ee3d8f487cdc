// NEC ground cards: the block as NEC-2 lays it out, read back field by field
// the two ways NEC readers read cards (fixed columns, fields between blanks).
#include "common/nec_cards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace vok;

namespace {

TEST(NecCards, WritesTheBlockOfOneFrequency) {
    std::string out;
    appendNecBlock(out, NecGround::SommerfeldNorton, 7.0f, 15.0, 5.0);
    EXPECT_EQ(out,
              "GN  2    0    0    0    15.000  0.005000\n"
              "FR  0    1    0    0     7.000     0.000\n"
              "XQ\n");
    out.clear();
    appendNecBlock(out, NecGround::ReflectionCoefficient, 14.15f, 9.87654, 0.0);
    EXPECT_EQ(out,
              "GN  0    0    0    0     9.877  0.000000\n"
              "FR  0    1    0    0    14.150     0.000\n"
              "XQ\n");
}

TEST(NecCards, RealFieldsKeepTenColumnsAPointAndABlankInFront) {
    struct Case {
        double value;
        int decimals;
        bool shortest;
        const char* field;
    };
    const Case cases[] = {
        {15.0, 3, false, "    15.000"},
        {0.005, 6, false, "  0.005000"},
        {9999.9, 3, false, "  9999.900"},   // the largest result vok gives
        {9.9999, 6, false, "  9.999900"},   // 9999.9 mS/m in S/m
        {-0.0001, 3, false, "     0.000"},  // no sign on a zero
        {-12.5, 3, false, "   -12.500"},
        {123456.5, 3, false, " 1.235E+05"},  // too wide for its decimals
        {-1.5e7, 3, false, " -1.50E+07"},
        {1e100, 3, false, " 1.00E+100"},
        {7.1f, 3, true, "     7.100"},      // the float's shortest text, not 7.0999999
        {14.0125f, 3, true, "   14.0125"},  // more decimals where the frequency has them
        {0.000125f, 3, true, "  0.000125"},
        {1234.56789f, 3, true, " 1234.5679"},
        {0.0001234567f, 3, true, " 0.0001235"},  // decimals given up to fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(necRealField(c.value, c.decimals, c.shortest), c.field);
    }
}

TEST(NecCards, ReadsTheGroundModel) {
    NecGround ground = NecGround::SommerfeldNorton;
    EXPECT_TRUE(readNecGround("0", ground));
    EXPECT_EQ(ground, NecGround::ReflectionCoefficient);
    EXPECT_TRUE(readNecGround("2", ground));
    EXPECT_EQ(ground, NecGround::SommerfeldNorton);
    for (const char* text : {"", "1", "-1", "02", "2 ", "two"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readNecGround(text, ground));
    }
}

// A card as NEC-2 reads it in fixed columns, FORMAT (A2, I3, 3I5, 6E10.3):
// blank fields read as 0, and a point in a field overrides the format's decimals.
struct Card {
    std::string name;
    int integers[4] = {};
    double reals[6] = {};
};

Card readFixedColumns(const std::string& line) {
    Card card;
    const auto field = [&](std::size_t start, std::size_t width) {
        return start < line.size() ? line.substr(start, width) : std::string();
    };
    card.name = line.substr(0, 2);
    const std::size_t integerStart[4] = {2, 5, 10, 15};
    const std::size_t integerWidth[4] = {3, 5, 5, 5};
    for (int i = 0; i < 4; ++i)
        card.integers[i] = std::atoi(field(integerStart[i], integerWidth[i]).c_str());
    for (int i = 0; i < 6; ++i) {
        const std::string text = field(20 + 10 * static_cast<std::size_t>(i), 10);
        card.reals[i] = std::strtod(text.c_str(), nullptr);
        // A real written in a field must carry its point, or E10.3 would put one in.
        if (text.find_first_not_of(' ') != std::string::npos) {
            EXPECT_NE(text.find('.'), std::string::npos) << "field " << i + 1 << " of " << line;
        }
    }
    return card;
}

// The same card as free-format readers take it: fields between blanks.
Card readBetweenBlanks(const std::string& line) {
    Card card;
    std::istringstream fields(line);
    fields >> card.name;
    for (int& value : card.integers) fields >> value;
    for (double& value : card.reals)
        if (!(fields >> value)) value = 0;
    return card;
}

TEST(NecCards, FixedColumnAndFreeFormatReadersTakeTheSameNumbers) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> permittivities(1.0, 9999.9);
    std::uniform_real_distribution<double> conductivities(0.0, 9999.9);  // mS/m
    std::uniform_real_distribution<double> frequencies(0.001, 99999.0);
    for (int n = 0; n < 2000; ++n) {
        const double permittivity = permittivities(random);
        const double conductivity = conductivities(random) * (n % 3 == 0 ? 1e-3 : 1.0);
        const auto frequency = static_cast<float>(frequencies(random) / (n % 2 == 0 ? 1000 : 1));
        const NecGround ground =
            n % 2 == 0 ? NecGround::SommerfeldNorton : NecGround::ReflectionCoefficient;
        std::string out;
        appendNecBlock(out, ground, frequency, permittivity, conductivity);
        std::istringstream lines(out);
        std::string gn, fr, xq, rest;
        std::getline(lines, gn);
        std::getline(lines, fr);
        std::getline(lines, xq);
        ASSERT_FALSE(std::getline(lines, rest));
        ASSERT_EQ(xq, "XQ");
        for (const std::string* line : {&gn, &fr}) {
            SCOPED_TRACE(*line);
            const Card fixed = readFixedColumns(*line);
            const Card free = readBetweenBlanks(*line);
            EXPECT_EQ(fixed.name, free.name);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(fixed.integers[i], free.integers[i]);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(fixed.reals[i], free.reals[i]);
        }
        const Card card = readFixedColumns(gn);
        EXPECT_EQ(card.name, "GN");
        EXPECT_EQ(card.integers[0], static_cast<int>(ground));
        EXPECT_NEAR(card.reals[0], permittivity, 0.0005 + 1e-9);
        EXPECT_NEAR(card.reals[1], conductivity / 1000, 0.0000005 + 1e-12);
        const Card step = readFixedColumns(fr);
        EXPECT_EQ(step.name, "FR");
        EXPECT_EQ(step.integers[1], 1);
        EXPECT_NEAR(step.reals[0], frequency, 0.0005 + 1e-9);
        EXPECT_EQ(step.reals[1], 0.0);
    }
}

}  // namespace
