/*
 * Implements the in-memory console grid and the column arithmetic it shares with callers. UTF-8 is
 * decoded one code point at a time by nextCharacter, sized by characterColumns against two fixed
 * range tables, and then either counted (textColumns, textWithinColumns) or stored into cells by
 * ConsoleGrid::write, so measuring and printing agree on every character. Cells are kept row by
 * row in one vector, indexed (row-1)*columns+(column-1). rowText and dump turn cells back into
 * UTF-8 so tests can compare screens as text.
 */
#include "common/console_grid.h"

#include <algorithm>
#include <cassert>

namespace vok {

namespace {

// The character at `at` in UTF-8 text, moving `at` behind it. A byte that
// starts no valid sequence (a stray continuation byte, an overlong or cut
// sequence, a surrogate) reads as '?' and moves one byte on.
char32_t nextCharacter(std::string_view text, std::size_t& at) {
    // Precondition: at < text.size(); every caller loops on that test. The lead byte is consumed
    // before any check, so each '?' return moves on by exactly one byte.
    const auto lead = static_cast<unsigned char>(text[at]);
    ++at;
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t c = 0, smallest = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong two-byte forms; 0xF5 and
    // above would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07u, smallest = 0x10000;
    } else {
        return U'?';
    }
    // A sequence cut off by the end of the text yields '?' and leaves the following bytes to be
    // read one at a time.
    if (at + (length - 1) > text.size()) return U'?';
    for (int i = 0; i < length - 1; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return U'?';
        c = c << 6 | (next & 0x3Fu);
    }
    // Rejects overlong forms by their decoded value: E0 80 80 decodes to 0, which is below 0x800,
    // so it reads as '?'.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return U'?';
    // The continuation bytes are consumed only once the whole sequence is valid.
    at += length - 1;
    return c;
}

void appendUtf8(std::string& out, char32_t c) {
    // Skipping the 0 held in a wide character's second cell makes rowText emit that character
    // once.
    if (c == 0) return;  // the second column of a wide character
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct Range {
    char32_t first, last;
};

// Combining marks and format characters (no column of their own).
constexpr Range zeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
};
// East Asian wide and fullwidth characters, and the emoji blocks.
constexpr Range doubleWidth[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool inRanges(char32_t c, const Range (&ranges)[N]) {
    for (const Range& r : ranges) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

}  // namespace

int characterColumns(char32_t character) {
    // No range in either table starts below 0x300, so the tables are not searched for these
    // characters.
    if (character < 0x300) return 1;
    if (inRanges(character, zeroWidth)) return 0;
    return inRanges(character, doubleWidth) ? 2 : 1;
}

int textColumns(std::string_view text) {
    int columns = 0;
    std::size_t at = 0;
    while (at < text.size()) columns += characterColumns(nextCharacter(text, at));
    return columns;
}

std::string_view textWithinColumns(std::string_view text, int columns) {
    int used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        used += characterColumns(nextCharacter(text, next));
        // The loop stops before taking the character that overflows. For example, with "ab"
        // followed by a wide character and columns 3, used reaches 4, so only "ab" is returned.
        if (used > columns) break;
        at = next;
    }
    return text.substr(0, at);
}

void ConsoleGrid::resize(int columns, int rows) {
    assert(columns > 0 && rows > 0);
    columns_ = columns;
    rows_ = rows;
    // Resizing discards all content rather than reflowing it.
    cells_.assign(static_cast<std::size_t>(columns) * rows, ConsoleCell{});
    cursorColumn_ = 1;
    cursorRow_ = 1;
}

void ConsoleGrid::clear() {
    std::fill(cells_.begin(), cells_.end(), ConsoleCell{});
    cursorColumn_ = 1;
    cursorRow_ = 1;
}

void ConsoleGrid::moveCursor(int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
}

void ConsoleGrid::write(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = nextCharacter(text, at);
        if (c == U'\n') {
            cursorColumn_ = 1;
            ++cursorRow_;
            continue;
        }
        const int width = characterColumns(c);
        // A zero-width character neither fills a cell nor moves the cursor.
        if (width == 0) continue;
        // A wide character that does not fit whole is dropped with the rest.
        if (cursorRow_ >= 1 && cursorRow_ <= rows_ && cursorColumn_ >= 1 &&
            cursorColumn_ + width - 1 <= columns_) {
            ConsoleCell* target =
                &cells_[static_cast<std::size_t>(cursorRow_ - 1) * columns_ + cursorColumn_ - 1];
            target[0].character = c;
            target[0].colour = colour_;
            if (width == 2) {
                target[1].character = 0;
                target[1].colour = colour_;
            }
        }
        // The cursor advances even when nothing was stored, so the rest of an overflowing row
        // stays dropped, and a later '\n' still starts the next row.
        cursorColumn_ += width;
    }
}

const ConsoleCell& ConsoleGrid::cell(int column, int row) const {
    // Out-of-range access is checked only in builds where assert is active.
    assert(column >= 1 && column <= columns_ && row >= 1 && row <= rows_);
    return cells_[static_cast<std::size_t>(row - 1) * columns_ + column - 1];
}

std::string ConsoleGrid::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column)
        appendUtf8(text, cell(column, row).character);
    return text;
}

std::string ConsoleGrid::dump() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int row = 1; row <= rows_; ++row) text += rowText(row) + "|\n";
    for (int row = 1; row <= rows_; ++row) {
        for (int column = 1; column <= columns_; ++column)
            text += hex[cell(column, row).colour & 15];
        text += '\n';
    }
    text += "cursor " + std::to_string(cursorColumn_) + "," + std::to_string(cursorRow_) +
            (cursorVisible_ ? " shown\n" : " hidden\n");
    return text;
}

}  // namespace vok
