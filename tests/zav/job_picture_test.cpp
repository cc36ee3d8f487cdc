// zav --png: the job's table as a picture, drawn from the rows and written by
// the built zav running the built vok, with no display and no terminal.
#include "zav/job_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "tests/support/png_reading.h"
#include "tests/support/test_files.h"

using namespace zav;

namespace {

FrequencyRow row(float frequency, float minimum, float maximum) {
    FrequencyRow r;
    r.frequency = frequency;
    r.count = 2;
    r.minPermittivity = minimum;
    r.maxPermittivity = maximum;
    r.minConductivity = minimum / 2;
    r.maxConductivity = maximum / 2;
    // One measurement's vector of the middle values, weight 1.
    const float e = (minimum + maximum) / 2, s = e / 2;
    r.magnitudeSum = std::sqrt(e * e + s * s);
    r.angleSum = std::atan(e / s);
    r.weightSum = 1;
    return r;
}

int countEntry(const Raster& raster, int entry) {
    const std::uint8_t* page = raster.pages[raster.shownPage];
    return static_cast<int>(std::count(page, page + raster.width * raster.height, entry));
}

TEST(JobPicture, AveragesAsCurvesAndMinimumToMaximumAsBars) {
    auto raster = std::make_unique<Raster>();
    FrequencyRow empty;  // a frequency no measurement reached
    empty.frequency = 3;
    FrequencyRow weightless = row(4, 10, 12);  // files of weight 0 only
    weightless.magnitudeSum = weightless.angleSum = weightless.weightSum = 0;
    // Rows in job order, which need not be the order of frequency.
    const std::vector<FrequencyRow> rows = {row(50, 14, 20), empty, row(1, 24, 30), weightless,
                                            row(10, 18, 25)};
    ASSERT_TRUE(drawJobPicture(rows, "site.zav", *raster));
    EXPECT_EQ(raster->width, 800);
    EXPECT_EQ(raster->height, 600);
    EXPECT_GT(countEntry(*raster, 12), 100);  // permittivity curve
    EXPECT_GT(countEntry(*raster, 10), 100);  // conductivity curve
    // Three bars of each: some 20 to 120 pixels tall each, with caps.
    EXPECT_GT(countEntry(*raster, 13), 3 * 20);
    EXPECT_GT(countEntry(*raster, 14), 3 * 10);
    // The curve runs left to right: no column holds more than a steep stretch of it.
    const std::uint8_t* page = raster->pages[raster->shownPage];
    int columnsWithCurve = 0;
    for (int x = 0; x < raster->width; ++x) {
        bool found = false;
        for (int y = 0; y < raster->height && !found; ++y)
            found = page[y * raster->width + x] == 12;
        columnsWithCurve += found;
    }
    EXPECT_GT(columnsWithCurve, 200);

    // Weights that sum to 0 leave a frequency without averages: its bar is
    // still drawn, from the minimum to the maximum it has.
    ASSERT_TRUE(drawJobPicture({empty, weightless}, "site.zav", *raster));
    EXPECT_GT(countEntry(*raster, 13), 20);
    EXPECT_GT(countEntry(*raster, 14), 10);
    EXPECT_EQ(countEntry(*raster, 12), 0);
    EXPECT_EQ(countEntry(*raster, 10), 0);
    // Nothing to draw: no row with a value.
    EXPECT_FALSE(drawJobPicture({empty}, "site.zav", *raster));
    EXPECT_FALSE(drawJobPicture({}, "site.zav", *raster));
    // A single frequency still gives an axis and a bar.
    ASSERT_TRUE(drawJobPicture({row(10, 18, 25)}, "one.zav", *raster));
    EXPECT_GT(countEntry(*raster, 13), 20);
}

// The example job in a directory of its own, with zav and the vok beside it,
// run with no display, no terminal and nothing of the caller's environment.
struct ExampleSite {
    TempDir dir;

    ExampleSite() {
        for (const char* name : {"site.zav", "north.s1p", "south.s1p", "east.s1p", "west.csv"})
            std::filesystem::copy_file(std::string(VOK_SOURCE_DIR) + "/examples/" + name,
                                       dir.file(name));
        std::filesystem::copy_file(ZAV_PROGRAM, dir.file("zav"));
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    }
    ProgramRun zav(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = {"-i", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                          dir.file("zav"), "--png"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return runProgram("/usr/bin/env", words, dir.path());
    }
};

TEST(JobPictureProgram, DrawsTheExampleJobIntoAFileThatImageToolsOpen) {
    ExampleSite site;
    const std::vector<std::string> before = directoryEntries(site.dir.path());
    const ProgramRun run = site.zav({"site.zav", "site.png"});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.standardOutput, "");  // no table, no help, no escape sequences
    std::vector<std::string> after = before;
    after.push_back("site.png");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(directoryEntries(site.dir.path()), after);  // no zav.tmp, no zav.ini

    const PngPicture picture = readPngFile(site.dir.file("site.png"));
    ASSERT_TRUE(picture.ok) << picture.problem;
    EXPECT_EQ(picture.width, 800u);
    EXPECT_EQ(picture.height, 600u);
    const std::string identify = identifyProgram();
    if (identify.empty()) GTEST_SKIP() << "ImageMagick's identify is not installed";
    const ProgramRun identified = runProgram(identify, {site.dir.file("site.png")});
    EXPECT_EQ(identified.exitCode, 0) << identified.standardError;
    EXPECT_NE(identified.standardOutput.find("PNG 800x600"), std::string::npos)
        << identified.standardOutput;
}

TEST(JobPictureProgram, FailuresEndWithOneLineAndLeaveNoFile) {
    struct Case {
        const char* name;
        const char* job;  // written as job.zav; nullptr: none
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"no job file",
         nullptr,
         {"none.zav", "out.png"},
         "zav: cannot open 'none.zav': No such file or directory"},
        {"no picture name", nullptr, {"site.zav"}, "zav: usage: zav --png|--svg|--pdf JOB OUT"},
        {"a job without measurements or frequencies",
         "",
         {"job.zav", "out.png"},
         "zav: the job file 'job.zav' lists no frequency"},
        {"no measurement that reaches the frequency",
         "north.s1p\n100000\n",
         {"job.zav", "out.png"},
         "zav: no measurement of 'job.zav' gave a value"},
        {"a folder that does not exist",
         nullptr,
         {"site.zav", "none/out.png"},
         "zav: cannot create 'none/out.png': No such file or directory"},
        {"a picture name that is a folder",
         nullptr,
         {"site.zav", "."},
         "zav: cannot create '.': Is a directory"},
        {"the job file as the picture",
         nullptr,
         {"site.zav", "./site.zav"},
         "zav: './site.zav' is the job file; it is left as it is"},
        {"a measurement as the picture",
         nullptr,
         {"site.zav", "north.s1p"},
         "zav: 'north.s1p' is a measurement of the job; it is left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleSite site;
        if (c.job != nullptr) {
            ASSERT_TRUE(writeFileText(site.dir.file("job.zav"), c.job));
        }
        const std::vector<std::string> before = directoryEntries(site.dir.path());
        const std::string job = readFileText(site.dir.file("site.zav"));
        const std::string measurement = readFileText(site.dir.file("north.s1p"));
        const ProgramRun run = site.zav(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(readFileText(site.dir.file("site.zav")), job);
        EXPECT_EQ(readFileText(site.dir.file("north.s1p")), measurement);
        EXPECT_EQ(run.standardError.rfind(c.message, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_EQ(directoryEntries(site.dir.path()), before);
    }
}

}  // namespace

namespace {

TEST(JobPictureProgram, HelpListsTheOption) {
    TempDir dir;
    const ProgramRun run = runProgram(ZAV_PROGRAM, {"--help"}, dir.path());
    EXPECT_NE(run.standardOutput.find("zav --png JOB_FILE OUT.png"), std::string::npos);
}

}  // namespace
