/*
 * Checks the 16-row glyph cells that glyphRows hands back for each byte code. A few symbol codes
 * and two reference ASCII glyphs must match fixed row tables exactly. The printable codes 32 to
 * 125 must keep the cell layout that the checks below spell out: a blank bottom row, a free left
 * bit column, capitals and digits between rows 1 and 11, and only the descender letters reaching
 * below row 11. These codes must also draw 94 different pictures. Codes outside the table give
 * either a blank cell or one shared non-blank cell.
 */
#include "plot/glyphs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

using namespace vok;

namespace {

using Rows = std::array<std::uint8_t, 16>;

// Copies the 16 bytes into a std::array so that whole cells compare with == and can be stored in a
// std::set.
Rows rowsOf(int code) {
    Rows rows;
    std::memcpy(rows.data(), glyphRows(static_cast<unsigned char>(code)), 16);
    return rows;
}

// Pairs a byte code with the exact 16 rows that its cell must hold, top row first.
struct FixedGlyph {
    int code;
    Rows rows;
};

// The symbols of the menu texts, and two ASCII glyphs that fix the design's metrics.
const FixedGlyph fixedGlyphs[] = {
    {24, {0, 0, 0, 0x08, 0x1C, 0x3E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0, 0, 0, 0}},
    {25, {0, 0, 0, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x3E, 0x1C, 0x08, 0, 0, 0, 0}},
    {26, {0, 0, 0, 0, 0, 0x20, 0x60, 0xFF, 0x60, 0x20, 0, 0, 0, 0, 0, 0}},
    {27, {0, 0, 0, 0, 0, 0x04, 0x06, 0xFF, 0x06, 0x04, 0, 0, 0, 0, 0, 0}},
    {28, {0, 0, 0, 0, 0, 0x20, 0x60, 0xFF, 0x60, 0x20, 0, 0, 0, 0, 0, 0}},
    {29, {0x06, 0x06, 0x86, 0xC6, 0x66, 0x30, 0x18, 0xCC, 0xE6, 0xB3, 0xF1, 0xC0, 0xC0, 0, 0, 0}},
    {30, {0, 0x1C, 0x30, 0x30, 0x60, 0x60, 0xC0, 0xE0, 0xB0, 0x98, 0x0D, 0x0C, 0, 0, 0, 0}},
    {31, {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x03, 0x03, 0, 0, 0, 0}},
    {126, {0, 0x3C, 0x66, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3, 0x66, 0x66, 0x66, 0xE7, 0, 0, 0, 0}},
    {127, {0, 0, 0, 0, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x3F, 0x03, 0x03, 0x03, 0}},
    {'0', {0, 0x1C, 0x36, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x36, 0x1C, 0, 0, 0, 0}},
    {'A', {0, 0x08, 0x1C, 0x36, 0x63, 0x63, 0x7F, 0x63, 0x63, 0x63, 0x63, 0x63, 0, 0, 0, 0}},
};

// Byte-for-byte equality, so a change to any pixel of these glyphs fails here.
TEST(Glyphs, SymbolsAndReferenceGlyphsAreExact) {
    for (const auto& g : fixedGlyphs) {
        SCOPED_TRACE(g.code);
        EXPECT_EQ(rowsOf(g.code), g.rows);
    }
}

// Checks rows from to to, both ends included; if from is greater than to, no row is checked and
// the result is true.
bool rowsBlank(const Rows& rows, int from, int to) {
    for (int r = from; r <= to; ++r)
        if (rows[r] != 0) return false;
    return true;
}

// The 0x80 bit of each row is the column that the message calls column 7.
TEST(Glyphs, AsciiGlyphsKeepTheirCellMetrics) {
    const std::string descenders = "gjpqy";
    // Codes 32 to 125 only; 126 and 127 are symbols fixed by the exact table above.
    for (int code = 32; code <= 125; ++code) {
        SCOPED_TRACE(std::string(1, static_cast<char>(code)));
        const Rows rows = rowsOf(code);
        EXPECT_TRUE(rowsBlank(rows, 15, 15));
        for (auto row : rows) EXPECT_EQ(row & 0x80, 0) << "column 7 stays free between letters";
        const bool capitalOrDigit = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
        if (capitalOrDigit) {
            EXPECT_TRUE(rowsBlank(rows, 0, 0));
            EXPECT_TRUE(rowsBlank(rows, 12, 15));
            // Row 1 is the cap height and row 11 the baseline, so capitals and digits must have
            // ink in both and none in rows 0 or 12 to 15.
            EXPECT_FALSE(rowsBlank(rows, 1, 1)) << "reaches the cap height";
            EXPECT_FALSE(rowsBlank(rows, 11, 11)) << "stands on the baseline";
        }
        if (code >= 'a' && code <= 'z') {
            EXPECT_TRUE(rowsBlank(rows, 0, 0));
            EXPECT_FALSE(rowsBlank(rows, 11, 11));
            const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
            // Only g, j, p, q and y may have ink in rows 12 to 14, and each of them must.
            EXPECT_EQ(!rowsBlank(rows, 12, 14), descends);
        }
        if (code != ' ') {
            EXPECT_FALSE(rowsBlank(rows, 0, 15));
        }
    }
    // x-height letters keep their bodies within rows 4 to 11.
    for (const char c : std::string("acemnorsuvwxz")) {
        SCOPED_TRACE(std::string(1, c));
        // Rows 0 to 3 must be blank for these letters, above the x-height.
        EXPECT_TRUE(rowsBlank(rowsOf(c), 0, 3));
    }
}

TEST(Glyphs, EveryPrintableCharacterHasItsOwnPicture) {
    std::set<Rows> seen;
    for (int code = 32; code <= 125; ++code) seen.insert(rowsOf(code));
    // 94 is the number of codes from 32 to 125, so any two identical cells make the set smaller.
    EXPECT_EQ(seen.size(), 94u);
}

// Codes 0 and 23 are blank, while the high bytes fall back to one shared non-blank cell.
TEST(Glyphs, CodesOutsideTheTableGiveBlankOrBoxCells) {
    EXPECT_TRUE(rowsBlank(rowsOf(0), 0, 15));
    EXPECT_TRUE(rowsBlank(rowsOf(23), 0, 15));
    EXPECT_FALSE(rowsBlank(rowsOf(0xC3), 0, 15));  // a byte of a UTF-8 character
    EXPECT_EQ(rowsOf(0xC3), rowsOf(0xFF));
}

}  // namespace
