// Lines and numbers as the measurement reader sees them.
#include "input/line_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

struct CleanCase {
    FileVariant variant;
    const char* line;
    const char* cleaned;
    int kind;  // -1 data, 0 blank, > 0 comment length
};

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
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        EXPECT_EQ(cleanLine(line, c.variant), c.kind);
        EXPECT_EQ(line, c.cleaned);
    }
}

struct NumberCase {
    const char* text;
    double value;
};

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
        EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << "left: '" << line << "'";
    }
    std::string huge = "1e400 -1e999";
    EXPECT_EQ(takeNumber(huge), HUGE_VAL);
    EXPECT_EQ(takeNumber(huge), -HUGE_VAL);

    std::string line = " 3  4.5\t";
    EXPECT_EQ(takeNumber(line), 3);
    EXPECT_EQ(takeNumber(line), 4.5);
    EXPECT_EQ(takeNumber(line), 0) << "tab is not a separator until cleaned";
    EXPECT_EQ(takeNumber(line), 0) << "a missing number reads as 0";
}

std::vector<std::string> linesOf(const std::string& text) {
    TempDir dir;
    writeFileText(dir.file("lines"), text);
    TextFile file;
    std::vector<std::string> lines;
    EXPECT_TRUE(openTextFile(file, dir.file("lines").c_str()));
    std::string line;
    while (readTextLine(file, line)) lines.push_back(line);
    EXPECT_EQ(file.readError, 0);
    closeTextFile(file);
    return lines;
}

TEST(TextFile, SplitsLinesAtLineFeedCarriageReturnOrBoth) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(linesOf("a\nb\r\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(linesOf("a\n\n\r\r\nb\n"), (Lines{"a", "", "", "", "b"}));
    EXPECT_EQ(linesOf(""), Lines{});
    EXPECT_EQ(linesOf("\r"), Lines{""});

    // A CR LF split across two reads of the file, and a line longer than a read.
    const std::string first(65535, 'x');
    const std::string second(300000, 'y');
    EXPECT_EQ(linesOf(first + "\r\n" + second + "\r\nz"), (Lines{first, second, "z"}));
}

TEST(TextFile, ReportsWhatCannotBeRead) {
    TextFile file;
    EXPECT_FALSE(openTextFile(file, "/nonexistent/file.s1p"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(openTextFile(file, "/tmp"));
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
