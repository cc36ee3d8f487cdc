// Lines and numbers as the measurement reader sees them.
#include "input/line_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

using namespace vok;

namespace {

// Checks three parts of the measurement reader's text handling: cleanLine, which rewrites a line
// in place for its file variant and returns whether the line is data, blank or a comment;
// takeNumber, which reads and removes the first token of a line; and the TextFile reader, which
// splits text into lines. Cleaning is checked from a table in which each case gives the input, the
// text left behind and the return value. Number reading is compared with std::from_chars over
// fixed texts and generated ones. Each text is split both from memory and from a temporary file,
// and the two results must agree.
struct CleanCase {
    FileVariant variant;
    const char* line;
    const char* cleaned;
    int kind;  // -1 data, 0 blank, > 0 comment length
};

// Touchstone turns a comma into a decimal point, while FreqTable turns it into a space, and tabs
// become spaces. A '!' cuts off the rest of the line, so "  ! indented" is left as blank spaces. A
// comment's length counts bytes up to any second '!' and leaves out trailing spaces, so "! note
// " gives 6 and the accented line gives 40, with one byte for its accented letter.
TEST(CleanLine, NormalisesAndClassifiesByVariant) {
    const CleanCase cases[] = {
        {FileVariant::Touchstone, "1,5 0,2 0,1", "1.5 0.2 0.1", -1},
        {FileVariant::FreqTable, "1,5,0,2", "1 5 0 2", -1},
        {FileVariant::FreqParenTable, "1\t5,2", "1 5 2", -1},
        {FileVariant::Touchstone, "75.0\t0.45\t0.89\t", "75.0 0.45 0.89 ", -1},
        {FileVariant::Touchstone, "1 2 3 ! note", "1 2 3 ", -1},
        {FileVariant::Touchstone, "! note   ", "! note   ", 6},
        {FileVariant::Touchstone, "!", "!", 1},
        {FileVariant::Touchstone, "!a ! b", "!a ", 2},
        {FileVariant::FreqTable, "   ", "   ", 0},
        {FileVariant::Touchstone, "", "", 0},
        {FileVariant::Touchstone, "  ! indented", "  ", 0},  // not a comment: blank
        {FileVariant::Touchstone, "! Comment with a french accent : M\xe9lanie",
         "! Comment with a french accent : M\xe9lanie", 40},
        // Long lines, with the characters to change beyond the first eight.
        {FileVariant::Touchstone, "100.000000\t0.8738528332,5 -0.005411522151 ! first point",
         "100.000000 0.8738528332.5 -0.005411522151 ", -1},
        {FileVariant::FreqTable, "12345678,12345678\t1234567!8", "12345678 12345678 1234567", -1},
        {FileVariant::Touchstone, "!2345678901234567!9", "!2345678901234567", 17},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        // cleanLine edits the string it is given, so the cleaned text is checked after the call.
        EXPECT_EQ(cleanLine(line, c.variant), c.kind);
        EXPECT_EQ(line, c.cleaned);
    }
}

struct NumberCase {
    const char* text;
    double value;
};

// The cases show these rules. The leading numeric prefix is read and the rest of the token goes
// with it, so "100mm" gives 100. D or d works as an exponent letter. Hex and words read as 0. An
// exponent with no digits is ignored, so "1e+" gives 1. Underflow gives 0.
TEST(TakeNumber, ReadsTheFirstTokenAndConsumesItWhole) {
    const NumberCase cases[] = {
        {"100mm", 100},   {"abc", 0},    {"-1.5E+3", -1500}, {"2D2", 200},      {"2d-2", 0.02},
        {".95", 0.95},    {"-.5", -0.5}, {"+7", 7},          {"5.", 5},         {"0x10", 0},
        {"1e", 1},        {"1e+", 1},    {".", 0},           {"-", 0},          {"", 0},
        {"   42   ", 42}, {"1e-400", 0}, {"007", 7},         {"1.5d3mm", 1500},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string line = c.text;
        EXPECT_EQ(takeNumber(line), c.value);
        // After one call only spaces may remain, because the whole token is consumed, including
        // any part of it that was not a number.
        EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << "left: '" << line << "'";
    }
    // Overflow gives plus or minus HUGE_VAL, and the second call reads the second token.
    std::string huge = "1e400 -1e999";
    EXPECT_EQ(takeNumber(huge), HUGE_VAL);
    EXPECT_EQ(takeNumber(huge), -HUGE_VAL);

    std::string line = " 3  4.5\t";
    EXPECT_EQ(takeNumber(line), 3);
    EXPECT_EQ(takeNumber(line), 4.5);
    EXPECT_EQ(takeNumber(line), 0) << "tab is not a separator until cleaned";
    EXPECT_EQ(takeNumber(line), 0) << "a missing number reads as 0";
}

// The overload that takes a const line and a position must return the same sequence as the
// overload that blanks the line. Six reads are more than the tokens in any of these texts, so the
// reads past the end are compared too, and position must end at the line's size.
TEST(TakeNumber, ReadingFromAPositionGivesTheSameNumbers) {
    for (const char* text : {" 3  4.5\t7", "100mm -2D1 x .5e", "1e400 0 abc-1 +", "", "   "}) {
        SCOPED_TRACE(text);
        std::string blanked = text;
        const std::string line = text;
        std::size_t position = 0;
        for (int k = 0; k < 6; ++k) {
            const double expected = takeNumber(blanked);
            EXPECT_EQ(takeNumber(line, position), expected);
        }
        EXPECT_EQ(position, line.size());
    }
}

// The quick path for numbers of up to 19 significant digits must round as
// the general conversion does; longer or extreme numbers take that one.
TEST(TakeNumber, RoundsLikeTheGeneralConversion) {
    // Fixed cases around rounding: 2^53 and 2^53 + 1, the smallest subnormal, the smallest normal,
    // the largest finite double, and digit strings longer than 19 significant digits.
    std::vector<std::string> texts = {"0.8738528332",
                                      "-0.005411522151",
                                      "300",
                                      "0.1",
                                      "0.3",
                                      "1e22",
                                      "1e23",
                                      "1e-22",
                                      "1e-23",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "1234567890123456789",
                                      "12345678901234567890123",
                                      "0.000000000000000000000000001234",
                                      "4.9406564584124654e-324",
                                      "2.2250738585072014e-308",
                                      "1.7976931348623157e308",
                                      "123.456e-3",
                                      "8.9884656743115795e307",
                                      "0.30000000000000004",
                                      "1.00000000000000011102230246251565404236316680908203125",
                                      "7.0e-10",
                                      "5e-324",
                                      "00000000000000000000000000001.5",
                                      "1.5000000000000000000000000"};
    // Sweeps as instruments write them: 7 to 17 significant digits over the
    // magnitudes of frequencies and reflection coefficients.
    std::uint64_t state = 12345;
    for (int k = 0; k < 20000; ++k) {
        // A 64-bit linear congruential step. Unsigned arithmetic wraps modulo 2^64, so every run
        // produces the same sequence from seed 12345.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits divided by 2^53 give a value in [0, 1) that fills every bit of a
        // double's mantissa.
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
        // digits cycles from 7 to 17 and magnitude from -8 to 4. For k = 3 this gives 10 digits at
        // 1e-5, printed with %g and negative, because bit 0 of k picks the format and bit 1 picks
        // the sign.
        const int digits = 7 + k % 11;
        const int magnitude = k % 13 - 8;
        char text[64];
        // A precision of digits - 1 gives digits significant figures in both %e and %g.
        std::snprintf(text, sizeof text, (k & 1) ? "%.*g" : "%.*e", digits - 1,
                      (k & 2 ? -unit : unit) * std::pow(10.0, magnitude));
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        double expected = 0;
        // The expected value reads the magnitude with std::from_chars, which rounds correctly, and
        // the sign is applied afterwards.
        const char* first = text.data() + (text[0] == '-' ? 1 : 0);
        std::from_chars(first, text.data() + text.size(), expected);
        if (text[0] == '-') expected = -expected;
        std::string line = text;
        EXPECT_EQ(takeNumber(line), expected);
        std::string withD = text;
        // Swapping 'e' for 'D' checks that the D exponent letter goes through the same rounding.
        for (char& c : withD) {
            if (c == 'e') c = 'D';
        }
        EXPECT_EQ(takeNumber(withD), expected);
    }
}

// Reads every line, then requires that there was no read error and that the reader consumed
// exactly the bytes it read, before closing the file.
std::vector<std::string> readLines(TextFile& file) {
    std::vector<std::string> lines;
    std::string line;
    while (readTextLine(file, line)) lines.push_back(line);
    EXPECT_EQ(file.readError, 0);
    EXPECT_EQ(bytesConsumed(file), file.bytesRead);
    closeTextFile(file);
    return lines;
}

// The lines of the text read from memory, checked against those of a file
// holding it.
std::vector<std::string> linesOf(const std::string& text) {
    TextFile file;
    openTextInMemory(file, text);
    const std::vector<std::string> lines = readLines(file);
    // For text in memory, the byte count read must equal the text's size.
    EXPECT_EQ(file.bytesRead, static_cast<long long>(text.size()));

    // The same TextFile is reopened on the file after readLines has closed it.
    TempDir dir;
    writeFileText(dir.file("lines"), text);
    EXPECT_TRUE(openTextFile(file, dir.file("lines").c_str()));
    EXPECT_EQ(readLines(file), lines);
    return lines;
}

TEST(TextFile, SplitsLinesAtLineFeedCarriageReturnOrBoth) {
    using Lines = std::vector<std::string>;
    // A lone LF, CR LF and a lone CR each end one line. A last line without a terminator is still
    // returned, and a trailing terminator adds no empty line.
    EXPECT_EQ(linesOf("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
    // After "a", the sequence LF, CR, CR LF ends one empty line each, so three empty lines lie
    // between a and b.
    EXPECT_EQ(linesOf("a\n\n\r\r\nb\n"), (Lines{"a", "", "", "", "b"}));
    EXPECT_EQ(linesOf(""), Lines{});
    EXPECT_EQ(linesOf("\r"), Lines{""});

    // A CR LF split across two reads of the file, and a line longer than a read.
    const std::string first(65535, 'x');
    // The first line's CR is byte 65536 and its LF is byte 65537. The second line, at 300000
    // bytes, spans several reads.
    const std::string second(300000, 'y');
    EXPECT_EQ(linesOf(first + "\r\n" + second + "\r\nz"), (Lines{first, second, "z"}));
}

TEST(TextFile, ReportsWhatCannotBeRead) {
    TextFile file;
    // A failed open returns false and leaves the cause in errno. A directory such as /tmp is
    // refused with EISDIR.
    EXPECT_FALSE(openTextFile(file, "/nonexistent/file.s1p"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(openTextFile(file, "/tmp"));
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
