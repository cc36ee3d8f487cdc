// Picture templates: rounding, sign, leading zero, overflow marks and the
// statement mechanics (literal text, template reuse, line ends).
#include "common/picture_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vok;

namespace {

// One table row: a picture, a single-precision value and the exact text renderStatement must
// return for it.
struct RealCase {
    const char* picture;
    float value;
    const char* printed;
};

void expectStatements(const RealCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const RealCase& c = cases[i];
        SCOPED_TRACE(std::string(c.picture) + " with " + std::to_string(c.value));
        EXPECT_EQ(renderStatement(c.picture, c.value), c.printed);
    }
}

// Exact halves go away from zero whatever the sign, so 2.5 gives 3 and -2.5 gives -3 rather than
// the even 2. 0.25f and 1.25f are exact in binary, so storage plays no part in these rows.
const RealCase halfWayAwayFromZero[] = {
    {"###.#", 0.25f, "  0.3"}, {"###.#", -0.25f, " -0.3"}, {"###.#", 1.25f, "  1.3"},
    {"###", 2.5f, "  3"},      {"###", -2.5f, " -3"},      {"###.#", 12.34f, " 12.3"},
};

// The float nearest to each of these lies just below or above the decimal
// half-way point, and that decides the rounding.
const RealCase exactStoredValue[] = {
    {"###.#", 0.35f, "  0.3"},    {"###.#", 0.15f, "  0.2"},      {"###.#", 2.55f, "  2.5"},
    {"###.#", 2.45f, "  2.5"},    {"###.#", 99.95f, " 99.9"},     {"###.#", 999.95f, "%1000.0"},
    {"###.##", 2.675f, "  2.67"}, {"#.####", 1.00005f, "1.0000"},
};

// The sign takes an integer place. "#.####" has only one, so -0.5 prints "-.5000" without its
// zero, while "##.#" fits "-0.5". Values that round to zero, -0.0f too, keep their minus sign.
const RealCase leadingZeroAndSign[] = {
    {"###.#", 0.5f, "  0.5"},    {"#.#", 0.5f, "0.5"},        {".###", 0.5f, ".500"},
    {"#.####", -0.5f, "-.5000"}, {"##.#", -0.5f, "-0.5"},     {"###.#", -0.04f, " -0.0"},
    {"##", -0.4f, "-0"},         {"##.##", -0.001f, "-0.00"}, {"##.#", -0.0f, "-0.0"},
    {"###.#", 0.0f, "  0.0"},    {"##", 0.4f, " 0"},          {".###", 0.0004f, ".000"},
};

// A number that does not fit is marked with a leading '%' and printed at full width, never cut.
// ".###" has no integer place, so 0.9996, which rounds to 1.000, and -0.5, which needs a place for
// its sign, both overflow.
const RealCase overflowInFull[] = {
    {"###.#", 1000.0f, "%1000.0"},
    {"###.#", -999.9f, "%-999.9"},
    {"###.#", 123456.0f, "%123456.0"},
    {".###", 0.9996f, "%1.000"},
    {".###", -0.5f, "%-.500"},
    {"##", 99.5f, "%100"},
    {"####.###", 1000000.0f, "%1000000.000"},
};

// Larger numbers get a mantissa laid into the picture plus an exponent. Every row keeps one
// integer digit fewer than the picture, that place holding the blank or the sign. So 1234567 in
// "###.#" is 12.3E+5, and 9999999 would be 99.99999E+5, which rounds to 100.0 and so becomes
// 10.0E+6. An exponent too wide for its digits gets its own '%'.
const RealCase overflowInExponentForm[] = {
    {"###.#", 1000000.0f, "% 10.0E+5"},  {"###.#", 1234567.0f, "% 12.3E+5"},
    {"###.#", -1234567.0f, "%-12.3E+5"}, {"####.###", -1234567.0f, "%-123.457E+4"},
    {"##", 123456.0f, "% 1E+5"},         {"##", 9990000000.0f, "% 1E+%10"},
    {"###.#", 9999999.0f, "% 10.0E+6"},  // the mantissa's rounding carries into the exponent
    {"#.##", 123456.0f, "%0.12E+6"},     {"#.##", -123456.0f, "%-.12E+6"},
    {".##", 123456.0f, "%.12E+6"},       {".##", -123456.0f, "%-.12E+6"},
};

TEST(PictureTemplate, RoundsHalfWayValuesAwayFromZero) {
    expectStatements(halfWayAwayFromZero, std::size(halfWayAwayFromZero));
}

TEST(PictureTemplate, RoundsTheExactStoredSinglePrecisionValue) {
    expectStatements(exactStoredValue, std::size(exactStoredValue));
}

TEST(PictureTemplate, WritesLeadingZeroAndKeepsTheSignOfValuesRoundingToZero) {
    expectStatements(leadingZeroAndSign, std::size(leadingZeroAndSign));
}

TEST(PictureTemplate, MarksOverflowAndPrintsTheNumberInFull) {
    expectStatements(overflowInFull, std::size(overflowInFull));
}

TEST(PictureTemplate, MarksLargeOverflowInExponentForm) {
    expectStatements(overflowInExponentForm, std::size(overflowInExponentForm));
}

// NaN and both infinities get the overflow mark and a spelled-out name, with a sign only for minus
// infinity.
TEST(PictureTemplate, MarksNonFiniteValuesReadably) {
    const RealCase cases[] = {
        {"###.#", std::numeric_limits<float>::quiet_NaN(), "%NaN"},
        {"###.#", std::numeric_limits<float>::infinity(), "%Inf"},
        {"###.#", -std::numeric_limits<float>::infinity(), "%-Inf"},
    };
    expectStatements(cases, std::size(cases));
}

struct IntegerCase {
    const char* picture;
    std::int64_t value;
    const char* printed;
};

// Integers go through putInteger between beginTemplate and endTemplate, not through
// renderStatement. INT64_MIN, -9223372036854775808, at 16 significant digits prints as
// -9223372036854776000.
TEST(PictureTemplate, PrintsIntegers) {
    const IntegerCase cases[] = {
        {"###.#", 5, "  5.0"},
        {"###.#", -5, " -5.0"},
        {"##", -10, "%-10"},
        {"###", 1000, "%1000"},
        {"###", 0, "  0"},
        // Exact integers too are rounded to 16 significant digits first.
        {"##", 12345678901234567, "% 1E+%16"},
        {"#################", 12345678901234567, "12345678901234570"},
        {"####################", std::numeric_limits<std::int64_t>::min(), "-9223372036854776000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " with " + std::to_string(c.value));
        PictureTemplate state;
        std::string out;
        beginTemplate(state, c.picture);
        putInteger(state, c.value, FieldEnding::Continue, out);
        endTemplate(state, out);
        EXPECT_EQ(out, c.printed);
    }
}

// One value of a statement: a real, an integer or a text, and its ending.
struct Put {
    // Kind decides which of the three value members statement() passes on; the other two keep
    // their defaults.
    enum Kind { Real, Integer, Text } kind;
    float real = 0.0f;
    std::int64_t integer = 0;
    const char* text = "";
    FieldEnding ending = FieldEnding::Continue;
};

// These helpers fill Put by position, so the order of their initialisers must follow the member
// order.
Put real(float v, FieldEnding e = FieldEnding::Continue) {
    return {Put::Real, v, 0, "", e};
}
Put integer(std::int64_t v, FieldEnding e = FieldEnding::Continue) {
    return {Put::Integer, 0.0f, v, "", e};
}
Put text(const char* v, FieldEnding e = FieldEnding::Continue) {
    return {Put::Text, 0.0f, 0, v, e};
}

// Runs a whole statement on a fresh state: it begins the template, makes one put per value with
// that value's own ending, ends the template, and returns everything written.
std::string statement(const char* picture, std::initializer_list<Put> values) {
    PictureTemplate state;
    std::string out;
    beginTemplate(state, picture);
    for (const Put& p : values) {
        switch (p.kind) {
            case Put::Real:
                putReal(state, p.real, p.ending, out);
                break;
            case Put::Integer:
                putInteger(state, p.integer, p.ending, out);
                break;
            case Put::Text:
                putText(state, p.text, p.ending, out);
                break;
        }
    }
    endTemplate(state, out);
    return out;
}

constexpr FieldEnding last = FieldEnding::LastNewLine;

// '#' runs take numbers, '&' takes text, and everything else is copied as it stands, so "##/0"
// prints 2 as " 2/0". The last ending adds the new line after the picture's trailing text.
TEST(PictureTemplate, PrintsWholeStatementsWithTheirLiteralText) {
    EXPECT_EQ(statement("###.#  ###", {real(100.5f), integer(3)}), "100.5    3");
    EXPECT_EQ(statement(" .###  ###", {real(0.5f), integer(2)}), " .500    2");
    EXPECT_EQ(statement("   ###.#       ###.#   ###.#       ###.#",
                        {real(10.2f), real(15.7f), real(3.1f), real(45.25f)}),
              "    10.2        15.7     3.1        45.3");
    EXPECT_EQ(statement("###.#", {real(12.34f, last)}), " 12.3\n");
    EXPECT_EQ(statement(" Frequency    ###.### MHz", {real(0.5f, last)}),
              " Frequency      0.500 MHz\n");
    EXPECT_EQ(statement("####.# mS/m", {real(12.34f, last)}), "  12.3 mS/m\n");
    EXPECT_EQ(statement("####.# &", {real(12.34f), text("ft", last)}), "  12.3 ft\n");
    EXPECT_EQ(statement(" Wire Gauge      ##/0   ", {integer(2, last)}),
              " Wire Gauge       2/0   \n");
    EXPECT_EQ(statement(" Strap Width     ##.# mm ", {real(12.7f, last)}),
              " Strap Width     12.7 mm \n");
}

// Extra values start the picture again from its beginning, literal text included. When values run
// out first, the text up to the next field is written and nothing after it. A text field grows to
// fit its text, and an empty text adds nothing.
TEST(PictureTemplate, ReusesTemplateForExtraValuesAndStopsBeforeAnUnusedField) {
    EXPECT_EQ(statement("###.#", {real(1), real(2), real(3)}), "  1.0  2.0  3.0");
    EXPECT_EQ(statement("A ###.# B", {real(1), real(2)}), "A   1.0 BA   2.0 B");
    EXPECT_EQ(statement("###.#  ###", {real(1)}), "  1.0  ");
    EXPECT_EQ(statement("&", {text("a long text"), text("")}), "a long text");
}

// " Y " went out with the first field, before the second beginTemplate dropped the rest of the
// first picture, so that picture's second "###" never appears.
TEST(PictureTemplate, BeginReplacesAStatementUnderWay) {
    PictureTemplate state;
    std::string out;
    beginTemplate(state, "X ### Y ###");
    putInteger(state, 1, FieldEnding::Continue, out);
    beginTemplate(state, "##|");
    putInteger(state, 2, FieldEnding::LastNewLine, out);
    endTemplate(state, out);  // nothing more after the line end
    EXPECT_EQ(out, "X   1 Y  2|\n");
}

}  // namespace
