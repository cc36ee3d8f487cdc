// zav's report pictures: the figure of a job's rows, the command line, and
// the built zav drawing the example job as SVG, PDF and PNG, read back by
// other programs and compared with the job's own table (`zav --csv`).
#include "zav/job_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "tests/support/png_reading.h"
#include "tests/support/report_reading.h"
#include "tests/support/test_files.h"
#include "zav/command_line.h"

using namespace zav;

namespace {

// Builds a row whose average should come back as the given permittivity and conductivity. The sums
// describe one vector of weight 1, with length hypot(permittivity, conductivity) and angle
// atan(permittivity / conductivity). The permittivity range runs from the value minus 1 to the
// value plus 2, and the conductivity range is the value plus or minus 1. For example, row(1, 4,
// 24, 8) gives a permittivity range of 23 to 26.
FrequencyRow row(float frequency, int count, float permittivity, float conductivity) {
    FrequencyRow r;
    r.frequency = frequency;
    r.count = count;
    r.minPermittivity = permittivity - 1;
    r.maxPermittivity = permittivity + 2;
    r.minConductivity = conductivity - 1;
    r.maxConductivity = conductivity + 1;
    r.magnitudeSum = std::hypot(permittivity, conductivity);
    r.angleSum = std::atan(permittivity / conductivity);
    r.weightSum = 1;
    return r;
}

TEST(JobReport, TheFigureHoldsTheCoveredFrequenciesInOrderWithTheirRanges) {
    FrequencyRow empty;  // a frequency no measurement reached
    empty.frequency = 3;
    // Traced through row(4, 2, 10, 5), this row's permittivity range is 9 to 12 and its
    // conductivity range is 4 to 6. Zeroing the three sums leaves its ranges without an average.
    FrequencyRow weightless = row(4, 2, 10, 5);  // files of weight 0 only: a range, no average
    weightless.magnitudeSum = weightless.angleSum = weightless.weightSum = 0;
    const std::vector<FrequencyRow> rows = {row(50, 3, 14, 20), empty, row(1, 4, 24, 8),
                                            weightless};
    // The rows are out of frequency order. They include one empty row and one row of weight 0
    // only. The figure is expected to keep the three rows that have a count, sorted as 1, 4 and 50
    // MHz, with counts 4, 2 and 3.
    const ReportFigure figure = jobReportFigure(rows, "site.zav", FrequencyScale::Automatic);
    EXPECT_EQ(figure.frequencyMhz, (std::vector<double>{1, 4, 50}));
    EXPECT_EQ(figure.counts, (std::vector<int>{4, 2, 3}));
    const ReportCurve& permittivity = figure.curves[0];
    ASSERT_EQ(permittivity.values.size(), 3u);
    EXPECT_NEAR(permittivity.values[0], 24, 1e-4);
    // The weightless row sits at index 1 once sorted, so its average is NaN while its low and high
    // (9 and 12) are still filled.
    EXPECT_TRUE(std::isnan(permittivity.values[1]));
    EXPECT_EQ(permittivity.low, (std::vector<double>{23, 9, 13}));
    EXPECT_EQ(permittivity.high, (std::vector<double>{26, 12, 16}));
    // Index 2 is the 50 MHz row made with conductivity 20, so its conductivity average should read
    // back as 20.
    EXPECT_NEAR(figure.curves[1].values[2], 20, 1e-4);
    EXPECT_EQ(permittivity.title, "Relative permittivity");
    EXPECT_EQ(figure.curves[1].title, "Conductivity (mS/m)");
    EXPECT_TRUE(figure.dotPoints);
    ASSERT_FALSE(figure.caption.empty());
    EXPECT_EQ(figure.caption[0], "site.zav");
}

// Each case gives the words after the program name. An exit code of 0 means a picture command
// whose options are compared. Exit codes 1 and 2 are mistakes, and only the mode, the code and the
// start of the message are compared for them. Width and height stay 0 for pictures that are not
// reports, and the report style on PNG defaults to 1600 by 1000.
TEST(JobReport, ReadsTheStyleSizeAndScaleOfEveryFormatAnywhereOnTheLine) {
    struct Case {
        std::vector<const char*> words;
        int exitCode;  // 0: a picture to draw
        bool report;
        ReportFormat format;
        double width, height;
        FrequencyScale scale;
        const char* error;
    };
    const Case cases[] = {
        {{"--png", "a.zav", "a.png"},
         0,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         ""},
        {{"a.zav", "--style", "report", "a.png", "--png"},
         0,
         true,
         ReportFormat::Png,
         1600,
         1000,
         FrequencyScale::Automatic,
         ""},
        {{"--svg", "a.zav", "--linear", "a.svg", "--size", "600x400"},
         0,
         true,
         ReportFormat::Svg,
         600,
         400,
         FrequencyScale::Linear,
         ""},
        {{"--pdf", "a.zav", "a.pdf", "--log", "--dimensions", "300 20 80 10 2 0 0 0 mm d"},
         0,
         true,
         ReportFormat::Pdf,
         460.8,
         288,
         FrequencyScale::Logarithmic,
         ""},
        {{"--png", "a.zav", "a.png", "--size", "800x600"},
         1,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--size is for report pictures"},
        {{"--png", "a.zav", "a.png", "--linear"},
         1,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--linear is for report pictures"},
        {{"--svg", "a.zav", "a.svg", "--style", "window"},
         1,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--svg draws report pictures only"},
        {{"--pdf", "a.zav", "a.pdf", "--style", "paper\n"},
         1,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--style takes window or report, not 'paper\\n'"},
        {{"--pdf", "a.zav", "a.pdf", "--size", "200x200"},
         1,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--size takes 288x216 up to 1440x1440 points for a PDF"},
        {{"--svg", "a.zav"},
         1,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "usage: zav --png|--svg|--pdf JOB OUT"},
        {{"--svg", "a.zav", "a.svg", "--size"},
         1,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--size needs a value"},
        {{"--svg", "--png", "a.zav", "a.svg"},
         2,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--csv, --png, --svg, --pdf and --nec do not go together"},
        {{"a.zav", "--log"},
         2,
         false,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         "--log goes with --png, --svg or --pdf"},
    };
    for (const Case& c : cases) {
        // The program name goes first, so the words start at argv[1] as they would on a real
        // command line.
        std::vector<const char*> argv = {"zav"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        const ZavCommand command = readCommandLine(static_cast<int>(argv.size()), argv.data());
        if (c.exitCode != 0) {
            EXPECT_EQ(command.mode, ZavMode::Mistake);
            EXPECT_EQ(command.exitCode, c.exitCode);
            // A result of 0 from rfind at position 0 means the mistake text begins with the
            // expected message, so any text after it is allowed.
            EXPECT_EQ(command.mistake.rfind(c.error, 0), 0u) << command.mistake;
            continue;
        }
        // A picture command must name the job, and all its options are checked field by field,
        // including the zero sizes of window pictures.
        ASSERT_EQ(command.mode, ZavMode::Picture) << command.mistake;
        EXPECT_EQ(command.jobPath, "a.zav");
        const JobPictureOptions& picture = command.picture;
        EXPECT_EQ(picture.report, c.report);
        EXPECT_EQ(picture.format, c.format);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.frequencyScale, c.scale);
    }
}

// The example job in a folder of its own with zav and vok beside it.
struct ExampleSite {
    TempDir dir;

    ExampleSite() {
        // Sets the temporary folder to mode 0755 and expects the call to succeed, before anything
        // is copied into it.
        EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        for (const char* name : {"site.zav", "north.s1p", "south.s1p", "east.s1p", "west.csv"})
            std::filesystem::copy_file(std::string(VOK_SOURCE_DIR) + "/examples/" + name,
                                       dir.file(name));
        std::filesystem::copy_file(ZAV_PROGRAM, dir.file("zav"));
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    }
    // Runs the copied zav through env -i, so only PATH and HOME (set to the folder) reach it, with
    // the folder as the working directory. The arguments go through unchanged, so each call must
    // name its own format option.
    ProgramRun zav(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = {"-i", "PATH=/usr/bin:/bin", "HOME=" + dir.path(),
                                          dir.file("zav")};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return runProgram("/usr/bin/env", words, dir.path());
    }
};

struct TableRow {
    double frequency;
    int count;
    // The value at index 3 * curve + k is the minimum for k 0, the average for k 1 and the maximum
    // for k 2, with curve 0 for permittivity and curve 1 for conductivity.
    double values[6];  // permittivity min, average, max; conductivity min, average, max
};

// Reads the job's table as printed by zav --csv, which serves as the reference the pictures are
// compared with. Commas become blanks so that stream extraction can read the frequency, the count
// and six values.
std::vector<TableRow> csvTable(const ExampleSite& site) {
    const ProgramRun run = site.zav({"--csv", "site.zav"});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    std::vector<TableRow> rows;
    std::istringstream lines(run.standardOutput);
    std::string line;
    // The first line is skipped, since it is taken to be the header.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::replace(line.begin(), line.end(), ',', ' ');
        TableRow r{};
        std::istringstream fields(line);
        fields >> r.frequency >> r.count;
        for (double& v : r.values) fields >> v;
        // The stream fails if any of the eight reads failed, so short or non-numeric lines are
        // dropped rather than kept as zeros.
        if (fields) rows.push_back(r);
    }
    return rows;
}

// Turns entry curve of reportCurveColours into the same string form the SVG reader gives for
// stroke and fill, so paths can be matched by colour.
std::string curveColour(int curve) {
    const ReportColour& c = reportCurveColours[curve];
    return svgColour(c.red, c.green, c.blue);
}

TEST(JobReportProgram, TheSvgShowsAveragesAsLinesOverBandsWithTheCountsAbove) {
    ExampleSite site;
    const ProgramRun run = site.zav({"--svg", "site.zav", "site.svg"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.standardOutput, "");
    const SvgPicture svg = readSvgPicture(site.dir.file("site.svg"));
    if (svg.noPython) GTEST_SKIP() << "no python3 on this machine";
    ASSERT_TRUE(svg.ok) << svg.problem;
    const std::vector<TableRow> table = csvTable(site);
    // The example job's table has eight frequencies, and the line and band checks below rely on
    // that count of points.
    ASSERT_EQ(table.size(), 8u);

    const FigureAxes axes = figureAxes(svg, true);  // 0.5 ... 100 MHz: logarithmic
    ASSERT_TRUE(axes.frequency.ok) << axes.frequency.problem;
    ASSERT_TRUE(axes.left.ok) << axes.left.problem;
    ASSERT_TRUE(axes.right.ok) << axes.right.problem;
    // For each curve, the expected average line passes through the averages in table order. The
    // expected band outline runs along the maxima from left to right, then back along the minima
    // from right to left, which makes 16 points.
    for (int curve = 0; curve < 2; ++curve) {
        SCOPED_TRACE(curve == 0 ? "permittivity" : "conductivity");
        const AxisFit& values = curve == 0 ? axes.left : axes.right;
        std::vector<std::pair<double, double>> averages, band;
        for (const TableRow& r : table) {
            const double x = axes.frequency.position(r.frequency);
            averages.push_back({x, values.position(r.values[3 * curve + 1])});
        }
        for (const TableRow& r : table)
            band.push_back(
                {axes.frequency.position(r.frequency), values.position(r.values[3 * curve + 2])});
        for (auto r = table.rbegin(); r != table.rend(); ++r)
            band.push_back(
                {axes.frequency.position(r->frequency), values.position(r->values[3 * curve])});
        int lines = 0, bands = 0;
        for (const SvgPath& path : svg.paths) {
            // The average line is taken to be the unfilled path in the curve's colour with stroke
            // width 1.5 and exactly eight points. Each point must lie within 0.02 of the position
            // derived from the table.
            if (path.stroke == curveColour(curve) && path.fill == "none" &&
                path.strokeWidth == 1.5 && path.points.size() == 8) {
                ++lines;
                for (std::size_t i = 0; i < 8; ++i) {
                    EXPECT_NEAR(path.points[i].first, averages[i].first, 0.02) << i;
                    EXPECT_NEAR(path.points[i].second, averages[i].second, 0.02) << i;
                }
            }
            // The band is taken to be a path filled in the curve's colour with an opacity below 1.
            // Only its first 16 points are compared, so a closing point after them is allowed.
            if (path.fill == curveColour(curve) && path.fillOpacity < 1 &&
                path.points.size() >= 16) {
                ++bands;
                for (std::size_t i = 0; i < 16; ++i) {
                    EXPECT_NEAR(path.points[i].first, band[i].first, 0.02) << i;
                    EXPECT_NEAR(path.points[i].second, band[i].second, 0.02) << i;
                }
            }
        }
        // Exactly one line and one band must match per curve, so a duplicate drawing also fails.
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(bands, 1);
    }
    // Every count above the plot, over its frequency.
    double plotTop = INFINITY;  // the frame: the rectangle of five corners
    // The frame is the dark path of five points, a closed rectangle. In SVG, y grows downward, so
    // the smaller y of the opposite corners 0 and 2 is the plot's top edge. If several paths
    // match, the last one wins.
    for (const SvgPath& path : svg.paths)
        if (path.stroke == svgColour(0.1, 0.1, 0.1) && path.points.size() == 5)
            plotTop = std::min(path.points[0].second, path.points[2].second);
    ASSERT_TRUE(std::isfinite(plotTop));
    for (const TableRow& r : table) {
        const double x = axes.frequency.position(r.frequency);
        // A count must be upright text equal to the row's count, placed above the plot top. Its
        // centre, x plus half its length, must lie within 0.01 of the frequency's x position.
        const bool above = std::any_of(svg.texts.begin(), svg.texts.end(), [&](const SvgText& t) {
            return !t.upwards && t.text == std::to_string(r.count) && t.y < plotTop &&
                   std::fabs(t.x + t.length / 2 - x) < 0.01;
        });
        EXPECT_TRUE(above) << r.frequency << " MHz";
    }
    EXPECT_EQ(misplacedText(svg), "");
    for (const char* text :
         {"site.zav", "Frequency (MHz)", "Relative permittivity", "Conductivity (mS/m)", "n"})
        EXPECT_TRUE(std::any_of(svg.texts.begin(), svg.texts.end(), [&](const SvgText& t) {
            return t.text == text;
        })) << text;
}

// This test uses the same site for every check. The listing is taken again before each failing
// run, so the PDF and PNG written first are part of the expected listing.
TEST(JobReportProgram, PdfAndPngOpenInOtherProgramsAndFailuresLeaveNoFile) {
    ExampleSite site;
    ASSERT_EQ(site.zav({"--pdf", "site.zav", "site.pdf"}).exitCode, 0);
    ASSERT_EQ(site.zav({"--png", "site.zav", "site.png", "--style", "report", "--size", "800x600"})
                  .exitCode,
              0);
    const PngPicture png = readPngFile(site.dir.file("site.png"));
    ASSERT_TRUE(png.ok) << png.problem;
    EXPECT_TRUE(png.truecolour);
    EXPECT_EQ(png.width, 800u);
    EXPECT_EQ(png.height, 600u);
    EXPECT_EQ(png.pixelsPerUnitX, 7874u);
    // At 72 pixels per inch one pixel is one point, so the page is expected to be 461 by 288
    // pixels. When pdftoppm is missing, the PDF checks are skipped and the PNG checks still hold.
    const RgbImage page = renderPdfPage(site.dir.file("site.pdf"), 72, site.dir.path());
    if (page.problem != "no pdftoppm") {
        ASSERT_TRUE(page.ok) << page.problem;
        EXPECT_EQ(page.width, 461);
        EXPECT_EQ(page.height, 288);
        bool found = false;
        const std::string text = pdfText(site.dir.file("site.pdf"), found);
        // The title is only looked for when a tool that extracts PDF text was found.
        if (found) {
            EXPECT_NE(text.find("site.zav"), std::string::npos) << text;
        }
    }

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"folder that does not exist",
         {"--svg", "site.zav", "none/out.svg"},
         "zav: cannot create 'none/out.svg': No such file or directory"},
        {"the job file", {"--pdf", "site.zav", "./site.zav"}, "zav: './site.zav' is the job file"},
        {"size for a window picture",
         {"--png", "site.zav", "out.png", "--size", "1600x1000"},
         "zav: --size is for report pictures"},
        {"size too large",
         {"--svg", "site.zav", "out.svg", "--size", "2000x300"},
         "zav: --size takes 288x216"},
        {"no job file", {"--pdf", "none.zav", "out.pdf"}, "zav: cannot open 'none.zav'"},
    };
    // Each failure must exit with code 1 and print exactly one line to standard error, starting
    // with the expected message. It must also leave the folder's listing as it was, so no partly
    // written picture remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = directoryEntries(site.dir.path());
        const ProgramRun run = site.zav(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError.rfind(c.message, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_EQ(directoryEntries(site.dir.path()), before);
    }
}

}  // namespace
