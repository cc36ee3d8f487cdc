// Report pictures of a measurement, as a user makes them: `vok --svg`,
// `vok --pdf` and `vok --png --style report` run as programs, and their files
// read back by other programs (Python's XML parser, poppler, ImageMagick, the
// test support's PNG reader). The figure's axes are recovered from its own
// tick labels, and every result of the measurement (from `vok --csv`) must
// lie on its curve there; the PDF's and the PNG's pixels must show the curves
// at the same places.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "plot/report_figure.h"
#include "tests/support/png_reading.h"
#include "tests/support/report_reading.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"
#include "vok/command_line.h"
#include "vok/picture_export.h"

using namespace vok;

namespace {

// Copies of vok and vok-panel in a folder of their own (no vok.ini beside
// them), run with an environment that has no display.
struct ReportRun {
    TempDir dir;

    // Copies both programs into the fresh folder. Mode 0755 lets another user enter the folder and
    // run the copy, which the failure test needs when it runs vok as nobody through setpriv.
    ReportRun() {
        EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // for user nobody
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
        std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    }
    // Builds the full argument list with the program first, so that callers can put setpriv in
    // front of it or quote it into a shell script. env -i starts from an empty environment, and
    // HOME and XDG_CONFIG_HOME point into the test folder, so whatever vok reads from them belongs
    // to the test.
    std::vector<std::string> command(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = {"/usr/bin/env",
                                          "-i",
                                          "PATH=/usr/bin:/bin",
                                          "HOME=" + dir.path(),
                                          "XDG_CONFIG_HOME=" + dir.path() + "/config",
                                          dir.file("vok")};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }
    // Splits off the first word (/usr/bin/env) as the program to start. The run's working
    // directory is the test folder, so relative names such as probe.s1p and out.svg resolve there.
    ProgramRun run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = command(arguments);
        const std::string program = words.front();
        words.erase(words.begin());
        return runProgram(program, words, dir.path());
    }
};

// One row of `vok --csv`, in the order of its columns. The failure message in
// expectCurvesThroughResults prints the frequency in MHz.
struct Result {
    double frequency, permittivity, conductivity;
};

// The results as `vok --csv` gives them: every point, nine significant digits.
std::vector<Result> csvResults(const ReportRun& vok, const std::string& measurement) {
    // Runs vok in the same cleared environment as the picture runs, so both see the same settings.
    const ProgramRun run = vok.run({"--csv", measurement});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    std::vector<Result> results;
    std::istringstream lines(run.standardOutput);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        Result r{};
        // Swallows the separator between fields; each >> then reads the next number.
        char comma;
        std::istringstream fields(line);
        fields >> r.frequency >> comma >> r.permittivity >> comma >> r.conductivity;
        results.push_back(r);
    }
    return results;
}

// Curve 0 is permittivity and curve 1 is conductivity. The string comes from svgColour, the same
// form the SVG reader gives for stroke and fill, so the two compare as plain strings.
std::string colourOf(int curve) {
    const ReportColour& c = reportCurveColours[curve];
    return svgColour(c.red, c.green, c.blue);
}

// The curve's line: its colour, its width, no fill.
const SvgPath* curvePath(const SvgPicture& svg, int curve, int* count = nullptr) {
    // Keeps the last matching path. When count is given, it receives how many paths matched, which
    // lets a caller check that a curve is drawn exactly once. Paths of two points or fewer are not
    // taken, so short strokes in the curve's colour do not count as the curve.
    const SvgPath* found = nullptr;
    int n = 0;
    for (const SvgPath& path : svg.paths)
        if (path.stroke == colourOf(curve) && path.fill == "none" &&
            path.strokeWidth == reportCurveStyles[curve].width && path.points.size() > 2) {
            found = &path;
            ++n;
        }
    if (count != nullptr) *count = n;
    return found;
}

// The whole text of an element must match; a title that is only part of a longer text is not
// found.
bool hasText(const SvgPicture& svg, const std::string& text) {
    return std::any_of(svg.texts.begin(), svg.texts.end(),
                       [&](const SvgText& t) { return t.text == text; });
}

// Every result on its curve, and every corner of the curve a result: the
// line goes through the data where the figure's own axes put them.
void expectCurvesThroughResults(const SvgPicture& svg, const FigureAxes& axes,
                                const std::vector<Result>& results) {
    // The axes come from the figure's own tick labels. If a fit failed, its problem says why, and
    // nothing after it would make sense.
    ASSERT_TRUE(axes.frequency.ok) << axes.frequency.problem;
    ASSERT_TRUE(axes.left.ok) << axes.left.problem;
    ASSERT_TRUE(axes.right.ok) << axes.right.problem;
    for (int curve = 0; curve < 2; ++curve) {
        SCOPED_TRACE(curve == 0 ? "permittivity" : "conductivity");
        int count = 0;
        const SvgPath* path = curvePath(svg, curve, &count);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(count, 1);  // one path per curve
        // The permittivity curve is read on the left axis and the conductivity curve on the right.
        const AxisFit& values = curve == 0 ? axes.left : axes.right;
        std::vector<std::pair<double, double>> expected;
        // Turns each result into picture coordinates through the fitted axes; these are where the
        // line must pass.
        for (const Result& r : results)
            expected.push_back({axes.frequency.position(r.frequency),
                                values.position(curve == 0 ? r.permittivity : r.conductivity)});
        // cairo keeps coordinates to 1/256 point and joins straight runs.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_LT(distanceToLine(expected[i].first, expected[i].second, path->points), 0.02)
                << "result " << i << " at " << results[i].frequency << " MHz";
        // Checks the other direction: every vertex of the drawn path lies near the polyline
        // through the results. Because cairo merges straight runs, the path may have fewer
        // vertices than there are results, so the counts are not compared.
        for (const auto& [x, y] : path->points)
            ASSERT_LT(distanceToLine(x, y, expected), 0.02) << "corner at " << x << ", " << y;
        // The line starts at the first result and ends at the last one, so it neither stops short
        // nor runs past the data.
        EXPECT_NEAR(path->points.front().first, expected.front().first, 0.01);
        EXPECT_NEAR(path->points.back().first, expected.back().first, 0.01);
    }
}

// Relative luminance of an "r,g,b" colour.
double luminance(const std::string& colour) {
    // Reads three numbers separated by single characters. The weights are the usual sRGB luminance
    // coefficients, which sum to 1.
    double r, g, b;
    char comma;
    std::istringstream in(colour);
    in >> r >> comma >> g >> comma >> b;
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

TEST(ReportPictureProgram, TheSvgCarriesTitlesTicksAndOneLinePerCurveThroughTheResults) {
    ReportRun vok;
    std::filesystem::copy_file(std::string(VOK_SOURCE_DIR) + "/examples/probe.s1p",
                               vok.dir.file("probe.s1p"));
    const ProgramRun run = vok.run({"--svg", "probe.s1p", "probe.svg"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.standardOutput, "");
    const SvgPicture svg = readSvgPicture(vok.dir.file("probe.svg"));
    if (svg.noPython) GTEST_SKIP() << "no python3 on this machine";
    ASSERT_TRUE(svg.ok) << svg.problem;
    // The width is compared exactly; 6.4 inches times 72 points per inch gives 460.8.
    EXPECT_EQ(svg.width, 460.8);  // 6.4 x 4 inches
    EXPECT_EQ(svg.height, 288);
    EXPECT_EQ(svg.unit, "pt");
    // Includes the axis titles, the file name, the measurement's Dimensions line, and tick labels
    // from 0.3 to 300.
    for (const char* text :
         {"Frequency (MHz)", "Relative permittivity", "Conductivity (mS/m)", "probe.s1p",
          "Probe: !Dimensions 300 20 80 10 2 0 0 0 mm d", "0.3", "1", "10", "100", "300"})
        EXPECT_TRUE(hasText(svg, text)) << text;
    // The texts are drawn as glyphs: one at least for every letter or figure.
    std::size_t letters = 0;
    // Counts non-space bytes, for example 3 for "0.3". Requiring half that many glyphs leaves room
    // for how the glyphs are counted.
    for (const SvgText& t : svg.texts)
        letters += t.text.size() - std::count(t.text.begin(), t.text.end(), ' ');
    EXPECT_GE(static_cast<std::size_t>(svg.glyphs), letters / 2);

    const std::vector<Result> results = csvResults(vok, "probe.s1p");
    // The example measurement has 201 points.
    ASSERT_EQ(results.size(), 201u);
    const FigureAxes axes = figureAxes(svg, true);  // 0.3 ... 300 MHz: logarithmic
    expectCurvesThroughResults(svg, axes, results);
    // The right axis's label count is not checked; only the frequency and left axes must carry at
    // least four labels.
    EXPECT_GE(axes.frequency.labels, 4);
    EXPECT_GE(axes.left.labels, 4);

    // Told apart in grey: other brightness, and one of them dashed.
    const SvgPath* left = curvePath(svg, 0);
    const SvgPath* right = curvePath(svg, 1);
    ASSERT_TRUE(left != nullptr && right != nullptr);
    // In grey the curves differ by more than 0.2 in luminance on a 0 to 1 scale, and exactly one
    // of the two is dashed.
    EXPECT_GT(std::fabs(luminance(left->stroke) - luminance(right->stroke)), 0.2);
    EXPECT_NE(left->dashed, right->dashed);

    // No text covers another or leaves the picture.
    EXPECT_EQ(misplacedText(svg), "");
    // These are the four corners of the allowed SVG size range, 288x216 up to 1440x1440 points, as
    // given in the --size error message. Text must stay in place at each extreme.
    for (const char* size : {"288x216", "1440x1440", "288x1440", "1440x216"}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(vok.run({"--svg", "probe.s1p", "sized.svg", "--size", size}).exitCode, 0);
        EXPECT_EQ(misplacedText(readSvgPicture(vok.dir.file("sized.svg"))), "");
    }
}

TEST(ReportPictureProgram, ANarrowSpanGetsALinearAxisAndOtherPlotsTheirOwnTitles) {
    ReportRun vok;
    // Writes a synthetic measurement with 101 points spaced evenly from 10 to 12 MHz, so the axis
    // should come out linear.
    MeasurementPlan plan;
    plan.points = 101;
    plan.startMhz = 10;
    plan.stopMhz = 12;
    plan.logarithmic = false;
    plan.soil.permittivityExponent = -0.3;
    plan.soil.conductivityExponent = 0.4;
    ASSERT_TRUE(writeMeasurementFile(vok.dir.file("narrow.s1p"), plan));
    // --size gives the SVG's width and height in points, checked just below.
    ASSERT_EQ(vok.run({"--svg", "narrow.s1p", "narrow.svg", "--size", "400x300"}).exitCode, 0);
    const SvgPicture svg = readSvgPicture(vok.dir.file("narrow.svg"));
    if (svg.noPython) GTEST_SKIP() << "no python3 on this machine";
    ASSERT_TRUE(svg.ok) << svg.problem;
    EXPECT_EQ(svg.width, 400);
    EXPECT_EQ(svg.height, 300);
    expectCurvesThroughResults(svg, figureAxes(svg, false), csvResults(vok, "narrow.s1p"));

    // --log forces the logarithmic axis; the labels then lie on one.
    ASSERT_EQ(vok.run({"--svg", "narrow.s1p", "log.svg", "--log"}).exitCode, 0);
    const SvgPicture logarithmic = readSvgPicture(vok.dir.file("log.svg"));
    // The same results must now lie on the curve when they are read on a logarithmic axis fit.
    expectCurvesThroughResults(logarithmic, figureAxes(logarithmic, true),
                               csvResults(vok, "narrow.s1p"));

    struct Case {
        const char* plot;
        const char *left, *right;
    };
    // For each --plot number, the titles of the left and right axes, and a left axis whose labels
    // fit linearly.
    const Case cases[] = {{"0", "Skin depth (m)", "Loss tangent"},
                          {"2", "Resistance (\xCE\xA9)", "Reactance (\xCE\xA9)"},
                          {"3", "S11, real part", "S11, imaginary part"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plot);
        ASSERT_EQ(vok.run({"--svg", "narrow.s1p", "plot.svg", "--plot", c.plot}).exitCode, 0);
        const SvgPicture plot = readSvgPicture(vok.dir.file("plot.svg"));
        EXPECT_TRUE(hasText(plot, c.left));
        EXPECT_TRUE(hasText(plot, c.right));
        EXPECT_TRUE(figureAxes(plot, false).left.ok);
    }
}

TEST(ReportPictureProgram, PointsWhereNoSoilFitsAreDrawnHollowAndCounted) {
    ReportRun vok;
    // A test sample with a Dimensions line put in front, written as a new measurement in the test
    // folder.
    const std::string sample = readFileText(std::string(VOK_TEST_DATA) + "/ro,1.s1p");
    ASSERT_TRUE(
        writeFileText(vok.dir.file("ro.s1p"), "!Dimensions 300 20 80 10 2 0 0 0 mm d\n" + sample));
    ASSERT_EQ(vok.run({"--svg", "ro.s1p", "ro.svg"}).exitCode, 0);
    const SvgPicture svg = readSvgPicture(vok.dir.file("ro.svg"));
    if (svg.noPython) GTEST_SKIP() << "no python3 on this machine";
    // The caption counts the points where no soil fits (198 of 201); the shorter text is the
    // legend's entry.
    EXPECT_TRUE(hasText(svg, "No soil fits the data at 198 of 201 points, drawn hollow."));
    EXPECT_TRUE(hasText(svg, "No soil fits the data"));  // the legend
    const FigureAxes axes = figureAxes(svg, false);
    const std::vector<Result> results = csvResults(vok, "ro.s1p");
    expectCurvesThroughResults(svg, axes, results);
    // White circles in each curve's colour, one on each of 198 results.
    for (int curve = 0; curve < 2; ++curve) {
        std::vector<std::pair<double, double>> centres;
        for (const SvgPath& path : svg.paths) {
            if (path.stroke != colourOf(curve) || path.fill != svgColour(1, 1, 1)) continue;
            std::vector<std::pair<double, double>> piece;
            auto close = [&] {
                // The centre is the middle of the bounding box of the circle's points. For
                // example, a circle of radius 2 at (100, 50) drawn with quarter arcs gives (102,
                // 50), (100, 52), (98, 50) and (100, 48), so the box is 98 to 102 by 48 to 52 and
                // the centre is (100, 50).
                if (piece.size() >= 3) {  // a circle: its start and the ends of its arcs
                    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
                    for (const auto& [x, y] : piece) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                    centres.push_back({(left + right) / 2, (top + bottom) / 2});
                }
                piece.clear();
            };
            for (const auto& p : path.points) {
                if (std::isnan(p.first)) {
                    close();
                } else {
                    piece.push_back(p);
                }
            }
            // Closes the last subpath, which has no NaN after it.
            close();
        }
        EXPECT_EQ(centres.size(), 198u) << curve;
        const AxisFit& values = curve == 0 ? axes.left : axes.right;
        // Each circle's centre must be within 0.02 points of some result's place on that curve's
        // axis.
        for (const auto& [x, y] : centres) {
            const bool onAResult =
                std::any_of(results.begin(), results.end(), [&](const Result& r) {
                    return std::hypot(
                               axes.frequency.position(r.frequency) - x,
                               values.position(curve == 0 ? r.permittivity : r.conductivity) - y) <
                           0.02;
                });
            EXPECT_TRUE(onAResult) << x << ", " << y;
        }
    }
}

TEST(ReportPictureProgram, PdfAndPngShowTheCurvesWhereTheSvgOfTheSameSizePutsThem) {
    ReportRun vok;
    MeasurementPlan plan;
    // 301 points from 0.5 to 200 MHz; the span is wide enough for figureAxes to be read as
    // logarithmic.
    plan.points = 301;
    plan.startMhz = 0.5;
    plan.stopMhz = 200;
    plan.soil.permittivityExponent = -0.15;
    plan.soil.conductivityExponent = 0.25;
    ASSERT_TRUE(writeMeasurementFile(vok.dir.file("soil.s1p"), plan));
    // 576 x 360 points are 1600 x 1000 pixels at 200 per inch, the PNG's default.
    ASSERT_EQ(vok.run({"--svg", "soil.s1p", "soil.svg", "--size", "576x360"}).exitCode, 0);
    ASSERT_EQ(vok.run({"--pdf", "soil.s1p", "soil.pdf", "--size", "576x360"}).exitCode, 0);
    // No --size is given, so the report PNG gets its default of 1600x1000 pixels, the same as the
    // SVG's 576x360 points.
    ASSERT_EQ(vok.run({"--png", "soil.s1p", "soil.png", "--style", "report"}).exitCode, 0);
    const SvgPicture svg = readSvgPicture(vok.dir.file("soil.svg"));
    if (svg.noPython) GTEST_SKIP() << "no python3 on this machine";
    const FigureAxes axes = figureAxes(svg, true);
    const std::vector<Result> results = csvResults(vok, "soil.s1p");
    expectCurvesThroughResults(svg, axes, results);

    // The colours of the curves in 8-bit channels.
    std::uint32_t colours[2];
    for (int c = 0; c < 2; ++c) {
        const ReportColour& rc = reportCurveColours[c];
        // Packs the channels into 0xRRGGBB. For example, a red of 1.0 becomes 255 shifted left by
        // 16, which is 0xFF0000.
        colours[c] = static_cast<std::uint32_t>(std::lround(rc.red * 255)) << 16 |
                     static_cast<std::uint32_t>(std::lround(rc.green * 255)) << 8 |
                     static_cast<std::uint32_t>(std::lround(rc.blue * 255));
    }
    // Every result's place shows its curve's colour within a pixel; the
    // dashed one on its dashes: most of its results.
    auto expectCurvesOn = [&](auto pixelAt, const std::string& what) {
        SCOPED_TRACE(what);
        for (int c = 0; c < 2; ++c) {
            const AxisFit& values = c == 0 ? axes.left : axes.right;
            int shown = 0;
            for (const Result& r : results) {
                const double x = axes.frequency.position(r.frequency);
                const double y = values.position(c == 0 ? r.permittivity : r.conductivity);
                shown += pixelAt(x, y, colours[c]) ? 1 : 0;
            }
            if (c == 0) {
                // Not at the line's two ends (half a pixel wide there) and
                // where the other curve crosses over it.
                EXPECT_GE(shown, static_cast<int>(results.size()) - 4);
            } else {
                // The dashed curve is only required to show at more than half of its results,
                // since gaps between dashes hide the rest.
                EXPECT_GT(shown, static_cast<int>(results.size()) / 2);
            }
        }
    };

    const PngPicture png = readPngFile(vok.dir.file("soil.png"));
    ASSERT_TRUE(png.ok) << png.problem;
    ASSERT_TRUE(png.truecolour);
    EXPECT_EQ(png.width, 1600u);
    EXPECT_EQ(png.height, 1000u);
    // PNG stores resolution per metre when the unit is 1. 200 per inch divided by 0.0254 metres
    // per inch gives 7874.
    EXPECT_EQ(png.pixelsPerUnitX, 7874u);  // 200 per inch
    EXPECT_EQ(png.unit, 1);
    // Pixel (2, 2) is inside the margin, so it must be pure white ground.
    EXPECT_EQ(png.rgb(2, 2), 0xFFFFFFu);  // white ground
    // About 2.78 pixels per point. For example, x = 576 points maps to 1600 pixels, the PNG's full
    // width.
    const double perPoint = 200.0 / 72;
    expectCurvesOn(
        [&](double x, double y, std::uint32_t colour) {
            // Wraps the PNG's pixels as an RgbImage so that colourNear, also used for the PDF
            // page, can read them.
            RgbImage image;
            image.ok = true;
            image.width = static_cast<int>(png.width);
            image.height = static_cast<int>(png.height);
            image.pixels = png.pixels;
            // Searches within one pixel of the spot for a colour within 40 of the curve's.
            return colourNear(image, x * perPoint, y * perPoint, 1, colour, 40);
        },
        "PNG");
    // ImageMagick's identify is optional; when it is found, it checks the size and density
    // independently of the test's own PNG reader.
    const std::string identify = identifyProgram();
    if (!identify.empty()) {
        const ProgramRun identified = runProgram(
            identify, {"-units", "PixelsPerInch", "-format", "%w %h %x", vok.dir.file("soil.png")});
        double width = 0, height = 0, resolution = 0;
        std::istringstream(identified.standardOutput) >> width >> height >> resolution;
        EXPECT_EQ(width, 1600) << identified.standardOutput << identified.standardError;
        EXPECT_EQ(height, 1000);
        EXPECT_NEAR(resolution, 200, 0.01);
    }

    // Renders the page at 144 per inch, which is 2 pixels per point. That is why x and y are
    // doubled below.
    const RgbImage page = renderPdfPage(vok.dir.file("soil.pdf"), 144, vok.dir.path());
    // This skip comes after the PNG checks, so those still count on machines without poppler.
    if (page.problem == "no pdftoppm") GTEST_SKIP() << "poppler's pdftoppm is not installed";
    ASSERT_TRUE(page.ok) << page.problem;
    EXPECT_EQ(page.width, 1152);  // 8 x 5 inches at 144 per inch
    EXPECT_EQ(page.height, 720);
    expectCurvesOn(
        [&](double x, double y, std::uint32_t colour) {
            return colourNear(page, 2 * x, 2 * y, 1, colour, 40);
        },
        "PDF");
    // pdfText sets found only when text could be extracted; without it, the titles are not
    // checked.
    bool found = false;
    const std::string text = pdfText(vok.dir.file("soil.pdf"), found);
    for (const char* title :
         {"Frequency (MHz)", "Relative permittivity", "Conductivity (mS/m)", "soil.s1p"}) {
        if (found) {
            EXPECT_NE(text.find(title), std::string::npos) << title << " in\n" << text;
        }
    }
}

TEST(ReportPictureProgram, FailuresEndWithOneLineAndLeaveNoFile) {
    // Each case gives the arguments, whether it must run as another user, and the expected start
    // of the message and exit code.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool asNobody;
        const char* message;  // start of the line on standard error
        int exitCode = 1;     // 2: a slip on the command line
    };
    const Case cases[] = {
        {"missing measurement",
         {"--svg", "none.s1p", "out.svg"},
         false,
         "vok: cannot open 'none.s1p'"},
        {"folder that does not exist",
         {"--pdf", "probe.s1p", "none/out.pdf"},
         false,
         "vok: cannot create 'none/out.pdf': No such file or directory"},
        {"picture name that is a folder",
         {"--svg", "probe.s1p", "locked"},
         false,
         "vok: cannot create 'locked': Is a directory"},
        {"the measurement itself",
         {"--pdf", "probe.s1p", "./probe.s1p"},
         false,
         "vok: './probe.s1p' is the measurement"},
        {"not a file",
         {"--svg", "probe.s1p", "/dev/null"},
         false,
         "vok: cannot create '/dev/null'"},
        {"plot the file does not have",
         {"--svg", "probe.s1p", "out.svg", "--plot", "7"},
         false,
         "vok: 'probe.s1p' has plots 0 to "},
        {"size below the smallest",
         {"--svg", "probe.s1p", "out.svg", "--size", "100x100"},
         false,
         "vok: --size takes 288x216 up to 1440x1440 points for an SVG report picture, not "
         "'100x100'",
         2},
        {"a window size for a report PNG",
         {"--png", "probe.s1p", "out.png", "--style", "report", "--size", "640x480"},
         false,
         "vok: --size takes 800x600 up to 4000x4000 pixels for a PNG report picture",
         2},
        {"a window style SVG",
         {"--svg", "probe.s1p", "out.svg", "--style", "window"},
         false,
         "vok: --svg draws report pictures only",
         2},
        {"an unknown style",
         {"--pdf", "probe.s1p", "out.pdf", "--style", "paper"},
         false,
         "vok: --style takes window or report, not 'paper'",
         2},
        {"a logarithmic window",
         {"--png", "probe.s1p", "out.png", "--log"},
         false,
         "vok: --log is for report pictures",
         2},
        {"no picture name", {"--pdf", "probe.s1p"}, false, "vok: usage: vok --pdf MEASUREMENT", 2},
        {"folder that refuses new files",
         {"--svg", "probe.s1p", "locked/out.svg"},
         true,
         "vok: cannot create 'locked/out.svg': Permission denied"},
    };
    // Root ignores file modes, so the locked folder would not refuse it. As root the case is run
    // as nobody through setpriv, and without setpriv the whole test is skipped. As an ordinary
    // user, mode 0555 already refuses.
    const bool root = ::geteuid() == 0;
    if (root && ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: no user for whom file modes hold";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh folder, so a file left by one case cannot affect the next.
        ReportRun vok;
        MeasurementPlan plan;
        plan.points = 40;
        ASSERT_TRUE(writeMeasurementFile(vok.dir.file("probe.s1p"), plan));
        // 0644 lets nobody read the measurement. The second chmod on locked sets its mode exactly,
        // since mkdir's mode is reduced by the umask.
        ASSERT_EQ(::chmod(vok.dir.file("probe.s1p").c_str(), 0644), 0);
        const std::string original = readFileText(vok.dir.file("probe.s1p"));
        ASSERT_EQ(::mkdir(vok.dir.file("locked").c_str(), 0555), 0);
        ASSERT_EQ(::chmod(vok.dir.file("locked").c_str(), 0555), 0);
        // Snapshot of the folder, compared afterwards to prove that a failed run leaves no file
        // behind.
        const std::vector<std::string> before = directoryEntries(vok.dir.path());

        ProgramRun run;
        if (c.asNobody && root) {
            // Drops to nobody and nogroup with no supplementary groups, then runs the same
            // env-wrapped vok command.
            std::vector<std::string> words = {"--reuid=nobody", "--regid=nogroup",
                                              "--clear-groups"};
            const std::vector<std::string> command = vok.command(c.arguments);
            words.insert(words.end(), command.begin(), command.end());
            run = runProgram("/usr/bin/setpriv", words, vok.dir.path());
        } else {
            run = vok.run(c.arguments);
        }
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The message must begin standard error, and the count that follows requires it to be a
        // single line.
        EXPECT_EQ(run.standardError.rfind(c.message, 0), 0u) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
            << run.standardError;
        EXPECT_EQ(directoryEntries(vok.dir.path()), before);
        EXPECT_TRUE(directoryEntries(vok.dir.file("locked")).empty());
        // The measurement is unchanged, which matters most for the case that names it as the
        // output.
        EXPECT_EQ(readFileText(vok.dir.file("probe.s1p")), original);
    }
}

// cairo hidden from the loader, as on a machine without libcairo2: a bind
// mount of an empty file over the library in a mount namespace of the test's
// own (root only).
TEST(ReportPictureProgram, WithoutCairoAReportPictureEndsWithOneLineNamingThePackage) {
    ReportRun vok;
    MeasurementPlan plan;
    plan.points = 20;
    ASSERT_TRUE(writeMeasurementFile(vok.dir.file("probe.s1p"), plan));
    // ldconfig -p lists the loader's cache; awk prints the path of the first x86-64 libcairo.so.2
    // entry; readlink -f resolves it to the real file, so the bind mount covers the file the
    // loader ends up opening.
    const ProgramRun located =
        runProgram("/bin/sh", {"-c",
                               "readlink -f \"$(ldconfig -p | awk '/libcairo\\.so\\.2 .*x86-64/ { "
                               "print $NF; exit }')\""});
    const std::string library = located.standardOutput.substr(0, located.standardOutput.find('\n'));
    if (::geteuid() != 0 || library.empty() || ::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "needs root, unshare and libcairo.so.2 to hide";
    // Exit code 99 marks a failed mount, which is turned into a skip below. exec replaces the
    // shell with vok, so the run's exit code is vok's own.
    std::string script = "mount --bind /dev/null '" + library + "' || exit 99; exec";
    for (const std::string& word : vok.command({"--svg", "probe.s1p", "out.svg"}))
        script += " '" + word + "'";
    // unshare -m with private propagation keeps the bind mount inside a mount namespace that ends
    // with the command, so the library stays visible to everything else.
    const ProgramRun run =
        runProgram("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", script},
                   vok.dir.path());
    if (run.exitCode == 99) GTEST_SKIP() << "no bind mount here: " << run.standardError;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError.rfind(
                  "vok: report pictures need the cairo library (Debian package libcairo2)", 0),
              0u)
        << run.standardError;
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1);
    EXPECT_FALSE(fileExists(vok.dir.file("out.svg")));
    // A conversion and a window-style picture never load cairo.
    script = "mount --bind /dev/null '" + library + "' || exit 99; ";
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"probe.s1p", "out.txt"}, {"--png", "probe.s1p", "out.png"}}) {
        std::string command = script + "exec";
        for (const std::string& word : vok.command(arguments)) command += " '" + word + "'";
        const ProgramRun plain = runProgram(
            "/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", command},
            vok.dir.path());
        EXPECT_EQ(plain.exitCode, 0) << plain.standardError;
    }
    EXPECT_TRUE(fileExists(vok.dir.file("out.txt")));
    EXPECT_TRUE(fileExists(vok.dir.file("out.png")));
}

// Parses command lines only; no program is run.
TEST(ReportPictureRequest, ReadsStyleFormatSizeAndFrequencyScale) {
    struct Case {
        std::vector<const char*> words;
        PictureStyle style;
        ReportFormat format;
        double width, height;
        FrequencyScale scale;
        int screenMode;
    };
    // Defaults: a plain --png draws in window style with no size; a report PNG defaults to
    // 1600x1000 and an SVG to 460.8x288. The format follows the flag, not the file name (here
    // "a.png"). Options may come before or after the file names.
    const Case cases[] = {
        {{"--png", "a.s1p", "a.png"},
         PictureStyle::Window,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         0},
        {{"--png", "a.s1p", "a.png", "--style", "report"},
         PictureStyle::Report,
         ReportFormat::Png,
         1600,
         1000,
         FrequencyScale::Automatic,
         0},
        {{"--png", "a.s1p", "--size", "800x600", "a.png", "--style", "report", "--linear"},
         PictureStyle::Report,
         ReportFormat::Png,
         800,
         600,
         FrequencyScale::Linear,
         0},
        {{"--png", "a.s1p", "a.png", "--style", "window", "--size", "640x480"},
         PictureStyle::Window,
         ReportFormat::Png,
         0,
         0,
         FrequencyScale::Automatic,
         12},
        {{"--svg", "a.s1p", "a.png"},
         PictureStyle::Report,
         ReportFormat::Svg,
         460.8,
         288,
         FrequencyScale::Automatic,
         0},
        {{"--pdf", "a.s1p", "a.png", "--log", "--size", "1440x216", "--style", "report"},
         PictureStyle::Report,
         ReportFormat::Pdf,
         1440,
         216,
         FrequencyScale::Logarithmic,
         0},
        {{"--svg", "a.s1p", "a.png", "--size", "288x1440"},
         PictureStyle::Report,
         ReportFormat::Svg,
         288,
         1440,
         FrequencyScale::Automatic,
         0},
    };
    for (const Case& c : cases) {
        // readVokCommand expects argv[0] to be the program's name, as main receives it.
        std::vector<const char*> argv = {"vok"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        VokCommand command;
        std::string error;
        ASSERT_EQ(readVokCommand(static_cast<int>(argv.size()), argv.data(), command, error),
                  CommandLineRead::Run)
            << error;
        EXPECT_EQ(command.names.at(0), "a.s1p");
        EXPECT_EQ(command.pictureStyle, c.style);
        // drawsReport must agree with the style that was parsed.
        EXPECT_EQ(drawsReport(command), c.style == PictureStyle::Report);
        EXPECT_EQ(command.form, c.format == ReportFormat::Svg   ? VokForm::Svg
                                : c.format == ReportFormat::Pdf ? VokForm::Pdf
                                                                : VokForm::Png);
        EXPECT_EQ(command.reportWidth, c.width);
        EXPECT_EQ(command.reportHeight, c.height);
        EXPECT_EQ(command.frequencyScale, c.scale);
        EXPECT_EQ(command.screenMode, c.screenMode);
    }
    // Each of these must be refused with the report PNG's range message: values above 4000, below
    // 800x600, a missing or extra part, a sign, a non-ASCII digit, a space, or an empty value.
    for (const char* size : {"4001x600", "800x4001", "799x600", "800x599", "800", "x600",
                             "800x600x1", "+800x600", "８00x600", "800 x600", ""}) {
        SCOPED_TRACE(size);
        std::vector<const char*> argv = {"vok",     "--png",  "a.s1p",  "a.png",
                                         "--style", "report", "--size", size};
        VokCommand command;
        std::string error;
        EXPECT_EQ(readVokCommand(static_cast<int>(argv.size()), argv.data(), command, error),
                  CommandLineRead::Mistake);
        EXPECT_EQ(error.rfind("--size takes 800x600 up to 4000x4000 pixels", 0), 0u) << error;
    }
}

}  // namespace
