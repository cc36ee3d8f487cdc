// Report figures laid out and drawn on a recording canvas whose font is a
// fixed-pitch stand-in: at every allowed size and for figures of every kind,
// no text leaves the figure, covers another or lies on the plot; the curves'
// points lie where the axes put the data (recomputed here from the axis
// ends); hollow points, bands and the numbers above the plot are drawn.
#include "plot/report_figure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace vok;

namespace {

// Characters of UTF-8 text.
double characters(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte character
    // counts once.
    return static_cast<double>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// One recorded strokeLine call: its points and its style.
struct StrokedLine {
    std::vector<ReportPoint> points;
    LineStyle style;
};
// One recorded drawMarkers call; the outline style passed with it is dropped.
struct Markers {
    std::vector<ReportPoint> centres;
    double radius;
    ReportColour fill;
};

// Text 0.6 em a character (DejaVu Sans figures are 0.64 em, most letters
// narrower), ascent and descent of DejaVu Sans; everything drawn is kept.
class RecordingCanvas : public ReportCanvas {
  public:
    TextExtent measureText(std::string_view text, double size) override {
        // The fields are width, ascent and descent; at size 10, "abc" measures 0.6 * 10 * 3 = 18
        // wide.
        return {0.6 * size * characters(text), 0.93 * size, 0.24 * size};
    }
    // Only the string is kept, so tests can look for a text being drawn but not where it was
    // drawn.
    void drawText(double, double, std::string_view text, double, bool,
                  const ReportColour&) override {
        texts.emplace_back(text);
    }
    void strokeLine(const std::vector<ReportPoint>& points, const LineStyle& style) override {
        lines.push_back({points, style});
    }
    // Segment strokes are not recorded, so no test can inspect what is drawn through this call.
    void strokeSegments(const std::vector<ReportPoint>&, const LineStyle&) override {}
    // areas and areaColours run in parallel, with entry i of each coming from the same fillArea
    // call.
    void fillArea(const std::vector<ReportPoint>& outline, const ReportColour& colour) override {
        areas.push_back(outline);
        areaColours.push_back(colour);
    }
    void drawMarkers(const std::vector<ReportPoint>& centres, double radius,
                     const ReportColour& fill, const LineStyle&) override {
        markers.push_back({centres, radius, fill});
    }
    // clips rises on each clipTo and falls on each unclip; a drawing that pairs them all ends at
    // zero.
    void clipTo(double, double, double, double) override { ++clips; }
    void unclip() override { --clips; }

    std::vector<std::string> texts;
    std::vector<StrokedLine> lines;
    std::vector<std::vector<ReportPoint>> areas;
    std::vector<ReportColour> areaColours;
    std::vector<Markers> markers;
    int clips = 0;
};

// Compares only red, green and blue.
bool sameColour(const ReportColour& a, const ReportColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The stroked line of a curve: its colour and width.
const StrokedLine* curveLine(const RecordingCanvas& canvas, int curve) {
    // Returns the first stroke whose colour and width match the curve and that has more than two
    // points, so two-point strokes in the same style are passed over; returns null when none
    // matches.
    for (const StrokedLine& line : canvas.lines)
        if (sameColour(line.style.colour, reportCurveColours[curve]) &&
            line.style.width == reportCurveStyles[curve].width && line.points.size() > 2)
            return &line;
    return nullptr;
}

// A measurement of `points` frequencies from lo to hi MHz (logarithmic steps).
ReportFigure measurementFigure(int points, double lo, double hi) {
    ReportFigure figure;
    for (int i = 0; i < points; ++i) {
        // i / (points - 1) runs from 0 to 1, so the frequencies grow geometrically (three points
        // from 1 to 100 give 1, 10, 100); a single point is set to lo to avoid dividing by zero.
        const double f = points == 1 ? lo : lo * std::pow(hi / lo, i / (points - 1.0));
        figure.frequencyMhz.push_back(f);
        // Curve 0 falls with ln f and curve 1 rises with its square root; even at 1e5 MHz curve 0
        // is 28 - 23 = 5.
        figure.curves[0].values.push_back(28 - 2 * std::log(f));
        figure.curves[1].values.push_back(5 + 1.3 * std::sqrt(f));
    }
    figure.curves[0].title = "Relative permittivity";
    figure.curves[1].title = "Conductivity (mS/m)";
    figure.curves[0].legend = "Relative permittivity (left axis)";
    figure.curves[1].legend = "Conductivity (right axis)";
    figure.hollowLegend = "No soil fits the data";
    figure.caption = {"north-field-2026-05-01.s1p", "Probe: !Dimensions 300 20 80 10 2 0 0 0 mm d",
                      "No soil fits the data at 3 of 801 points, drawn hollow."};
    return figure;
}

// A job of eight frequencies with bands and counts.
ReportFigure jobFigure() {
    ReportFigure figure;
    const double frequencies[] = {0.5, 1, 2, 5, 10, 20, 50, 100};
    // One count per frequency; the test below looks for each count drawn above the plot at its
    // frequency.
    const int counts[] = {3, 4, 4, 4, 4, 4, 4, 3};
    for (int i = 0; i < 8; ++i) {
        figure.frequencyMhz.push_back(frequencies[i]);
        figure.counts.push_back(counts[i]);
        const double p = 27 - 2 * std::log(frequencies[i]), s = 7 + std::sqrt(frequencies[i]);
        figure.curves[0].values.push_back(p);
        // The bands are uneven about the average: 2 below and 2.5 above for curve 0, and 2 below
        // and 3 above for curve 1.
        figure.curves[0].low.push_back(p - 2);
        figure.curves[0].high.push_back(p + 2.5);
        figure.curves[1].values.push_back(s);
        figure.curves[1].low.push_back(s - 2);
        figure.curves[1].high.push_back(s + 3);
    }
    // A dot on each average: 2 curves times 8 frequencies gives the 16 marker centres checked
    // below.
    figure.dotPoints = true;
    figure.countLabel = "n";
    figure.curves[0].title = "Relative permittivity";
    figure.curves[1].title = "Conductivity (mS/m)";
    figure.curves[0].legend = "Relative permittivity (left axis)";
    figure.curves[1].legend = "Conductivity (right axis)";
    figure.caption = {"site.zav",
                      "Lines: weighted averages; bands: minimum to maximum; n: "
                      "measurements at each frequency."};
    return figure;
}

bool overlap(const ReportBox& a, const ReportBox& b) {
    // The comparisons are strict, so boxes that only share an edge do not count as overlapping.
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

struct FigureCase {
    const char* name;
    ReportFigure figure;
};

// Seven figures, chosen for dense data, bands, a single point, a narrow span, a wide span, long
// titles with large and negative values, and an overlong file name.
std::vector<FigureCase> figureCases() {
    std::vector<FigureCase> cases;
    ReportFigure hollow = measurementFigure(801, 0.3, 300);
    // One hollow flag per point, 0 for filled; point 10 and point 400 of curve 0 and point 790 of
    // curve 1 are set to 1.
    hollow.curves[0].hollow.assign(801, 0);
    hollow.curves[1].hollow.assign(801, 0);
    hollow.curves[0].hollow[10] = hollow.curves[0].hollow[400] = hollow.curves[1].hollow[790] = 1;
    cases.push_back({"801 points over three decades, three hollow", hollow});
    cases.push_back({"a job with bands and counts", jobFigure()});
    // lo equals hi, so the frequency span is zero.
    cases.push_back({"one point", measurementFigure(1, 10, 10)});
    // 10 to 12 MHz is less than a decade, which the automatic scale draws linearly.
    cases.push_back({"a narrow linear span", measurementFigure(101, 10, 12)});
    cases.push_back({"eight decades", measurementFigure(300, 1e-3, 1e5)});
    ReportFigure impedance = measurementFigure(201, 1, 300);
    impedance.curves[0].title = "Impedance magnitude (\xCE\xA9)";
    impedance.curves[1].title = "Impedance phase (\xC2\xB0)";
    // Curve 1 held 6.3 to 27.5 over 1 to 300 MHz, so subtracting 80 gives -73.7 to -52.5.
    for (double& v : impedance.curves[1].values) v = -80 + v;  // negative values
    // Curve 0 held 28 down to 16.6, which becomes about 112000 down to 66400.
    for (double& v : impedance.curves[0].values) v *= 4000;
    cases.push_back({"impedance: long titles, negative and large values", impedance});
    ReportFigure longName = measurementFigure(51, 1, 100);
    longName.caption[0] = std::string(300, 'x') + ".s1p";
    cases.push_back({"a file name longer than any line", longName});
    return cases;
}

TEST(ReportLayout, NoTextLeavesTheFigureCoversAnotherOrLiesOnThePlotAtAnyAllowedSize) {
    // The four corners of the allowed range, the default size, and 576 by 360.
    const double sizes[][2] = {
        {reportMinWidth, reportMinHeight}, {reportDefaultWidth, reportDefaultHeight},
        {reportMaxWidth, reportMaxHeight}, {reportMinWidth, reportMaxHeight},
        {reportMaxWidth, reportMinHeight}, {576, 360}};
    for (const FigureCase& c : figureCases())
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size[0]) + " x " +
                         std::to_string(size[1]));
            RecordingCanvas canvas;
            const ReportLayout layout = layoutReport(c.figure, size[0], size[1], canvas);
            const ReportBox figureBox{0, 0, size[0], size[1]};
            const ReportBox& plot = layout.plot;
            // The plot must keep more than 40% of the width and 30% of the height, so the texts
            // cannot push it out of the figure.
            EXPECT_GT(plot.width, 0.4 * size[0]);
            EXPECT_GT(plot.height, 0.3 * size[1]);
            for (std::size_t i = 0; i < layout.texts.size(); ++i) {
                const ReportText& text = layout.texts[i];
                SCOPED_TRACE(text.text);
                EXPECT_GE(text.box.left, 0);
                EXPECT_GE(text.box.top, 0);
                EXPECT_LE(text.box.right(), figureBox.right());
                EXPECT_LE(text.box.bottom(), figureBox.bottom());
                EXPECT_FALSE(overlap(text.box, plot));
                for (std::size_t j = i + 1; j < layout.texts.size(); ++j)
                    EXPECT_FALSE(overlap(text.box, layout.texts[j].box)) << layout.texts[j].text;
                for (const ReportLegendEntry& entry : layout.legend)
                    EXPECT_FALSE(overlap(text.box, entry.box));
                // Only a caption line may be shortened (a name longer than a line).
                if (text.text.find("\xE2\x80\xA6") != std::string::npos) {
                    EXPECT_EQ(std::string(c.name), "a file name longer than any line");
                }
            }
            for (const ReportLegendEntry& entry : layout.legend)
                EXPECT_FALSE(overlap(entry.box, plot));
            // Every axis title is there, whole (in one or two lines).
            for (const ReportCurve& curve : c.figure.curves) {
                // All upward texts are joined with blanks, so a title broken over two lines is
                // still found.
                std::string shown;
                for (const ReportText& text : layout.texts)
                    if (text.upwards) shown += text.text + " ";
                std::string words = curve.title;
                std::size_t found = 0;
                // Each blank-separated word of the title is searched for in turn. The loop stops
                // after the last word, where blank is npos, or at the first word that is missing,
                // where found is npos.
                for (std::size_t blank = 0;
                     found != std::string::npos && blank != std::string::npos;) {
                    blank = words.find(' ');
                    found = shown.find(words.substr(0, blank));
                    words = blank == std::string::npos ? "" : words.substr(blank + 1);
                }
                EXPECT_NE(found, std::string::npos) << curve.title << " in " << shown;
            }
        }
}

// The position of a value on an axis, from the axis's ends alone.
double expectedPosition(const ReportAxis& axis, double value) {
    // On a log axis with low 0.1 and high 1000, the value 10 gives t = ln 100 / ln 10000 = 0.5,
    // halfway from start to end.
    const double t = axis.logarithmic ? std::log(value / axis.low) / std::log(axis.high / axis.low)
                                      : (value - axis.low) / (axis.high - axis.low);
    return axis.start + t * (axis.end - axis.start);
}

TEST(ReportLayout, CurvesRunThroughTheDataWhereTheAxesPutIt) {
    for (FigureCase& c : figureCases()) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        const ReportLayout layout =
            layoutReport(c.figure, reportDefaultWidth, reportDefaultHeight, canvas);
        drawReport(c.figure, layout, canvas);
        // Zero means every clipTo made during drawing was matched by an unclip.
        EXPECT_EQ(canvas.clips, 0);
        const ReportBox& plot = layout.plot;
        // The axes' ends hold all data, and their labelled ticks lie on the plot's edges or within.
        EXPECT_DOUBLE_EQ(layout.frequency.start, plot.left);
        EXPECT_DOUBLE_EQ(layout.frequency.end, plot.right());
        for (int axis = 0; axis < 2; ++axis) {
            // Value axes run from the plot's bottom (start) to its top (end), so larger values get
            // smaller y.
            EXPECT_DOUBLE_EQ(layout.values[axis].start, plot.bottom());
            EXPECT_DOUBLE_EQ(layout.values[axis].end, plot.top);
            // Both value axes must have as many ticks as the left axis.
            EXPECT_EQ(layout.values[axis].ticks.size(), layout.values[0].ticks.size());
        }
        const std::vector<double>& f = c.figure.frequencyMhz;
        for (int curve = 0; curve < 2; ++curve) {
            const std::vector<double>& v = c.figure.curves[curve].values;
            // curveLine needs more than two points, so figures of one or two frequencies have no
            // line to check.
            if (f.size() < 3) continue;  // a point or two: no line worth finding
            const StrokedLine* line = curveLine(canvas, curve);
            ASSERT_NE(line, nullptr) << curve;
            // The drawn line keeps one point per frequency, in order, so point i can be checked
            // against frequency i.
            ASSERT_EQ(line->points.size(), f.size());
            for (std::size_t i = 0; i < f.size(); ++i) {
                const double x = expectedPosition(layout.frequency, f[i]);
                const double y = expectedPosition(layout.values[curve], v[i]);
                ASSERT_NEAR(line->points[i].x, x, 1e-6) << i;
                ASSERT_NEAR(line->points[i].y, y, 1e-6) << i;
                // The 1e-9 slack absorbs rounding; lying within the plot shows that the axis ends
                // hold all the data.
                EXPECT_GE(x, plot.left - 1e-9);
                EXPECT_LE(x, plot.right() + 1e-9);
                EXPECT_GE(y, plot.top - 1e-9);
                EXPECT_LE(y, plot.bottom() + 1e-9);
            }
        }
    }
}

TEST(ReportLayout, TheFrequencyAxisIsLogarithmicOverMoreThanADecadeUnlessTold) {
    struct Case {
        double lo, hi;
        FrequencyScale scale;
        bool logarithmic;
    };
    const Case cases[] = {
        {0.3, 300, FrequencyScale::Automatic, true}, {1, 10, FrequencyScale::Automatic, false},
        {1, 10.5, FrequencyScale::Automatic, true},  {10, 50, FrequencyScale::Logarithmic, true},
        {0.3, 300, FrequencyScale::Linear, false},   {-1, 300, FrequencyScale::Automatic, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + " ... " + std::to_string(c.hi));
        ReportFigure figure = measurementFigure(11, 1, 2);
        // The template's frequencies are replaced with 11 evenly spaced ones; -1 to 300 gives -1,
        // 29.1, 59.2, and so on.
        for (int i = 0; i < 11; ++i) figure.frequencyMhz[i] = c.lo + (c.hi - c.lo) * i / 10;
        figure.scale = c.scale;
        RecordingCanvas canvas;
        const ReportLayout layout =
            layoutReport(figure, reportDefaultWidth, reportDefaultHeight, canvas);
        EXPECT_EQ(layout.frequency.logarithmic, c.logarithmic);
        EXPECT_LE(layout.frequency.low, std::max(c.lo, c.logarithmic ? c.lo : c.lo));
        EXPECT_GE(layout.frequency.high, c.hi);
        int labelled = 0;
        // Tick positions must rise strictly, and at least two ticks must carry a label.
        double last = -1e300;
        for (const ReportAxisTick& tick : layout.frequency.ticks) {
            EXPECT_GT(tick.position, last);
            last = tick.position;
            labelled += tick.labelled ? 1 : 0;
        }
        EXPECT_GE(labelled, 2);
    }
    // Over three decades the decades are labelled, with their 2 and 5 (or 3) where there is room.
    RecordingCanvas canvas;
    const ReportLayout layout = layoutReport(measurementFigure(11, 0.3, 300), reportDefaultWidth,
                                             reportDefaultHeight, canvas);
    std::vector<double> labelled;
    for (const ReportAxisTick& tick : layout.frequency.ticks)
        if (tick.labelled) labelled.push_back(tick.value);
    for (const double decade : {1.0, 10.0, 100.0})
        EXPECT_NE(std::find(labelled.begin(), labelled.end(), decade), labelled.end()) << decade;
    EXPECT_GT(layout.frequency.ticks.size(), labelled.size());  // sub-decade ticks unlabelled
}

TEST(ReportDrawing, HollowPointsBandsDotsAndCountsAreDrawn) {
    ReportFigure figure = measurementFigure(101, 1, 100);
    figure.curves[0].hollow.assign(101, 0);
    // Points 7 and 50 of curve 0 are hollow.
    figure.curves[0].hollow[7] = figure.curves[0].hollow[50] = 1;
    RecordingCanvas canvas;
    drawReportFigure(figure, reportDefaultWidth, reportDefaultHeight, canvas);
    // The first marker call holds the two hollow points and the second the legend's sample.
    ASSERT_EQ(canvas.markers.size(), 2u);  // the two points, and the legend's sample
    EXPECT_EQ(canvas.markers[0].centres.size(), 2u);
    // White is given as 1 in each component, so colour components run from 0 to 1.
    EXPECT_TRUE(sameColour(canvas.markers[0].fill, {1, 1, 1, 1}));  // hollow: white inside
    EXPECT_NE(std::find(canvas.texts.begin(), canvas.texts.end(), "No soil fits the data"),
              canvas.texts.end());

    RecordingCanvas job;
    const ReportFigure jobbed = jobFigure();
    const ReportLayout layout = layoutReport(jobbed, reportDefaultWidth, reportDefaultHeight, job);
    drawReport(jobbed, layout, job);
    // Each band an area through the highs and back through the lows, in its curve's colour.
    int bands = 0;
    for (std::size_t i = 0; i < job.areas.size(); ++i) {
        // A band has 16 points: the 8 highs and then the 8 lows.
        if (job.areas[i].size() != 16) continue;  // the legend's samples are rectangles
        // A band that does not match curve 0's colour is taken to be curve 1's.
        const int curve = sameColour(job.areaColours[i], reportCurveColours[0]) ? 0 : 1;
        ++bands;
        for (int k = 0; k < 8; ++k) {
            // Point k is the high at frequency k and point 15 - k the low at that same frequency,
            // so the outline runs out along the highs and back along the lows.
            EXPECT_NEAR(job.areas[i][k].y,
                        expectedPosition(layout.values[curve], jobbed.curves[curve].high[k]), 1e-6);
            EXPECT_NEAR(job.areas[i][15 - k].y,
                        expectedPosition(layout.values[curve], jobbed.curves[curve].low[k]), 1e-6);
        }
    }
    EXPECT_EQ(bands, 2);
    // A dot on every average, and every count above its frequency.
    int dots = 0;
    for (const Markers& m : job.markers) dots += static_cast<int>(m.centres.size());
    // 8 averages on each of 2 curves, so the marker centres number 16 in all.
    EXPECT_EQ(dots, 16);
    for (std::size_t i = 0; i < 8; ++i) {
        const double x = expectedPosition(layout.frequency, jobbed.frequencyMhz[i]);
        const auto count =
            std::find_if(layout.texts.begin(), layout.texts.end(), [&](const ReportText& t) {
                // A count must read exactly its number, lie wholly above the plot, and be centred
                // within 1e-6 on its frequency's x.
                return t.text == std::to_string(jobbed.counts[i]) &&
                       t.box.bottom() <= layout.plot.top &&
                       std::fabs(t.box.left + t.box.width / 2 - x) < 1e-6;
            });
        EXPECT_NE(count, layout.texts.end()) << "count at " << jobbed.frequencyMhz[i] << " MHz";
    }
}

TEST(ReportText, BytesThatAreNoCharacterBecomeReplacementCharacters) {
    struct Case {
        std::string in, out;
    };
    // r is the replacement character in UTF-8. Valid sequences pass through, while an invalid or
    // cut-off sequence, a control character or a C1 control is replaced as shown in each case.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {{"probe.s1p", "probe.s1p"},
                          {"m\xC3\xBC"
                           "de.s1p",
                           "m\xC3\xBC"
                           "de.s1p"},                                // ü
                          {"\xF0\x9F\x8C\xB1", "\xF0\x9F\x8C\xB1"},  // a four-byte character
                          {"a\xFF"
                           "b",
                           "a" + r + "b"},
                          {"\xC3", r},                  // cut off
                          {"\xC0\xAF", r + r},          // overlong "/"
                          {"\xED\xA0\x80", r + r + r},  // a surrogate: each byte
                          {"line\nend\t", "line" + r + "end" + r},
                          {"\xC2\x85", r}};  // a C1 control character
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(printableText(c.in), c.out);
    }
}

// The distance of p from the segment a-b.
double segmentDistance(const ReportPoint& p, const ReportPoint& a, const ReportPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    // t is p's projection onto the segment, clamped to 0..1, so beyond either end the distance is
    // to that end. For a = (0, 0), b = (2, 0) and p = (3, 1), t = 1.5 -> 1 and the distance is
    // hypot(1, 1) = 1.414. A zero-length segment measures from a.
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

TEST(ReportDrawing, ASimplifiedLineKeepsItsEndsBreaksAndEveryPointWithinTheTolerance) {
    // A fixed seed makes any failure repeat, and the trace names the seed and the trial.
    const unsigned seed = 20260304;
    std::mt19937 random(seed);
    std::normal_distribution<double> step(0, 0.3);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
        std::vector<ReportPoint> points;
        double y = 0;
        // Between 50 and 3049 points.
        const int count = 50 + static_cast<int>(random() % 3000);
        for (int i = 0; i < count; ++i) {
            // About one step in 500 inserts a NaN point, which breaks the line.
            if (random() % 500 == 0) points.push_back({NAN, NAN});
            // Even trials are a noisy random walk with steps of deviation 0.3; odd trials are a
            // smooth, slowly turning curve.
            y += trial % 2 == 0 ? step(random) : 0.001 * std::sin(i * 0.01);
            points.push_back({i * 0.17, y});
        }
        const double tolerance = 0.05;
        const std::vector<ReportPoint> kept = simplifyLine(points, tolerance);
        EXPECT_LE(kept.size(), points.size());
        // Pieces between breaks: the same count, the same ends.
        auto pieces = [](const std::vector<ReportPoint>& line) {
            std::vector<std::vector<ReportPoint>> out(1);
            // Leading or repeated NaN points open no empty piece, and a trailing empty piece is
            // dropped.
            for (const ReportPoint& p : line) {
                if (std::isnan(p.x)) {
                    if (!out.back().empty()) out.emplace_back();
                } else {
                    out.back().push_back(p);
                }
            }
            if (out.back().empty()) out.pop_back();
            return out;
        };
        const auto before = pieces(points), after = pieces(kept);
        // Equal piece counts mean that each break was kept and no two pieces were merged.
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t k = 0; k < before.size(); ++k) {
            EXPECT_EQ(before[k].front().x, after[k].front().x);
            EXPECT_EQ(before[k].back().x, after[k].back().x);
            // Every point lies within the tolerance of the kept segment over it.
            std::size_t segment = 0;
            for (const ReportPoint& p : before[k]) {
                while (segment + 2 < after[k].size() && after[k][segment + 1].x < p.x) ++segment;
                // A piece reduced to one kept point is measured from that point.
                const double d = after[k].size() == 1
                                     ? std::hypot(p.x - after[k][0].x, p.y - after[k][0].y)
                                     : segmentDistance(p, after[k][segment], after[k][segment + 1]);
                ASSERT_LE(d, tolerance + 1e-12) << "at x " << p.x;
            }
        }
        if (trial % 2 == 1) {
            // A smooth line must drop more than nine tenths of its points.
            EXPECT_LT(kept.size(), points.size() / 10);  // a smooth line thins
        }
    }
}

}  // namespace
