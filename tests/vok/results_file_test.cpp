// The results file is read by other programs, so its text is fixed to the character.
#include "vok/results_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/support/test_files.h"

using namespace vok;

namespace {

struct NumberCase {
    double value;
    const char* text;
};

TEST(ResultsFile, NumbersAreWrittenLikeSevenDigitGeneralFormWithThreeDigitExponents) {
    const NumberCase cases[] = {
        {12.3, "12.3"},
        {7.25, "7.25"},
        {100, "100"},
        {0.04, "0.04"},
        {1234567.5, "1234568"},
        {0.00001234, "1.234e-005"},
        {0.0000123, "1.23e-005"},
        {2.5e7, "2.5e+007"},
        {1e100, "1e+100"},
        {1e-300, "1e-300"},
        {0, "0"},
        {-3.5, "-3.5"},
        {9999.900390625, "9999.9"},  // the clamp as stored in single precision
        {0.0001, "0.0001"},
        {9999999.4, "9999999"},
        {99999995, "1e+008"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatResultNumber(c.value), c.text);
    }
}

// Values without an exponent take a quicker exact path; it must agree with
// "%.7g" to the character, rounding ties (exact binary values) to even.
TEST(ResultsFile, NumbersWithoutExponentMatchSevenDigitGeneralForm) {
    std::vector<double> values = {
        1234567.5, 1234568.5,  123456.25,     123456.75,  0.00012345675,      9999999.5, 9999998.5,
        999999.95, 0.0001,     0.00009999999, 99999.995,  1e-4 * (1 - 1e-16), 0.5,       3,
        1e6,       1e7 - 0.25, 0.99999996,    9.99999999, 0.000999999951};
    std::uint64_t state = 99;
    for (int k = 0; k < 40000; ++k) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
        const double value = (k & 1 ? -unit : unit) * std::pow(10.0, k % 14 - 6);
        // Fit results are stored in single precision; halves of whole numbers are exact ties.
        values.push_back(k % 3 == 0   ? static_cast<float>(value)
                         : k % 3 == 1 ? value
                                      : std::floor(value * 2e6) / 2);
    }
    for (const double value : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.7g", value);
        if (std::strchr(expected, 'e') != nullptr) continue;  // the exponent form is tested above
        SCOPED_TRACE(expected);
        EXPECT_EQ(formatResultNumber(value), expected);
    }
}

struct FrequencyCase {
    double mhz;
    const char* text;
};

TEST(ResultsFile, FrequencyIsWholeHertzWithSixDecimals) {
    const FrequencyCase cases[] = {
        {10, "10.000000"},
        {0.5, "0.500000"},
        {0.0003, "0.000300"},
        {0.05, "0.050000"},
        {2000.123456, "2000.123456"},
        {1.0000004, "1.000000"},    // hertz resolution
        {10.0000005, "10.000000"},  // 10000000.5 Hz: a tie goes to the even hertz
        {2.0000025, "2.000002"},
        {0.0000035, "0.000004"},
        {0, "0.000000"},
        // Beyond the range of 32-bit hertz values.
        {2147.483647, "2147.483647"},
        {2147.483648, "2147.483648"},
        {75175, "75175.000000"},
        {1e9, "1000000000.000000"},
        {-0.5, "-0.500000"},
    };
    for (const FrequencyCase& c : cases) {
        SCOPED_TRACE(c.text);
        char text[resultsLineChars];
        const std::size_t n = formatFrequencyText(c.mhz, text);
        EXPECT_EQ(std::string(text, n), c.text);
    }
}

TEST(ResultsFile, OneLinePerPointEndingInCarriageReturnLineFeed) {
    auto sweep = std::make_unique<Sweep>();
    TempDir dir;
    std::string error;

    // An empty table writes an empty file.
    ASSERT_TRUE(saveResultsFile(dir.file("empty.txt"), *sweep, error)) << error;
    EXPECT_EQ(readFileText(dir.file("empty.txt")), "");

    sweep->lastIndex = 1;
    sweep->frequency[0] = 100;
    sweep->permittivity[0] = 80;
    sweep->conductivity[0] = 12.5f;
    sweep->frequency[1] = 0.05;
    sweep->permittivity[1] = 7.25f;
    sweep->conductivity[1] = 0.0000123f;
    sweep->frequency[2] = 3;  // beyond lastIndex: never written
    ASSERT_TRUE(saveResultsFile(dir.file("out.txt"), *sweep, error)) << error;
    EXPECT_EQ(readFileText(dir.file("out.txt")),
              "100.000000,80,12.5\r\n0.050000,7.25,1.23e-005\r\n");
}

TEST(ResultsFile, ReplacesAnExistingFileWholeAndKeepsItsMode) {
    auto sweep = std::make_unique<Sweep>();
    sweep->lastIndex = 0;
    sweep->frequency[0] = 1;
    TempDir dir;
    const std::string path = dir.file("out.txt");
    ASSERT_TRUE(writeFileText(path, std::string(10000, 'x')));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(saveResultsFile(path, *sweep, error)) << error;
    EXPECT_EQ(readFileText(path), "1.000000,0,0\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // Through a symbolic link the linked file is replaced and the link stays.
    const std::string link = dir.file("link.txt");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    sweep->frequency[0] = 2;
    ASSERT_TRUE(saveResultsFile(link, *sweep, error)) << error;
    EXPECT_EQ(readFileText(path), "2.000000,0,0\r\n");
    struct stat linkStatus {};
    ASSERT_EQ(::lstat(link.c_str(), &linkStatus), 0);
    EXPECT_TRUE(S_ISLNK(linkStatus.st_mode));

    // A link to a file not yet there makes that file, in the link's target
    // folder; a name as long as a name can be is replaced like any other.
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub/new.txt", dir.file("dangling.txt").c_str()), 0);
    ASSERT_TRUE(saveResultsFile(dir.file("dangling.txt"), *sweep, error)) << error;
    EXPECT_EQ(readFileText(dir.file("sub/new.txt")), "2.000000,0,0\r\n");
    ASSERT_EQ(::lstat(dir.file("dangling.txt").c_str(), &linkStatus), 0);
    EXPECT_TRUE(S_ISLNK(linkStatus.st_mode));
    const std::string longest = dir.file("sub/" + std::string(251, 'n') + ".txt");
    ASSERT_TRUE(writeFileText(longest, "old"));
    ASSERT_TRUE(saveResultsFile(longest, *sweep, error)) << error;
    EXPECT_EQ(readFileText(longest), "2.000000,0,0\r\n");
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file("sub")))
        ++names;
    EXPECT_EQ(names, 2u);
}

TEST(ResultsFile, FailuresAreReportedAndLeaveNoFileBehind) {
    auto sweep = std::make_unique<Sweep>();
    sweep->lastIndex = 0;
    TempDir dir;
    std::string error;

    EXPECT_FALSE(saveResultsFile("/dev/full", *sweep, error));
    EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");

    EXPECT_FALSE(saveResultsFile(dir.file("missing/out.txt"), *sweep, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

    EXPECT_FALSE(saveResultsFile(dir.path(), *sweep, error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;

    if (::geteuid() != 0) {  // root writes anywhere
        const std::string locked = dir.file("locked");
        ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
        EXPECT_FALSE(saveResultsFile(locked + "/out.txt", *sweep, error));
        EXPECT_EQ(error, "cannot create '" + locked + "/out.txt': Permission denied");
        EXPECT_FALSE(fileExists(locked + "/out.txt"));
    }
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "locked");
    }
}

}  // namespace
