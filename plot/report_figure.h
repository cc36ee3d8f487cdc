// Report figures: a measurement's two quantities against frequency as a
// picture for a document (white ground, axis titles with units, a value axis
// on each side, a logarithmic frequency axis where the data span decades, a
// legend above the plot, a caption below). One figure description, laid out
// and drawn on any ReportCanvas (PNG, SVG and PDF alike); where everything
// goes is computed here, so that a test can recompute it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plot/report_canvas.h"

namespace vok {

enum class FrequencyScale : std::int8_t {
    Automatic = 0,    // logarithmic when the frequencies span more than a decade
    Logarithmic = 1,  // forced (frequencies of 0 and below are left out)
    Linear = 2,
};

// One quantity, on the left (curves[0]) or the right axis (curves[1]).
struct ReportCurve {
    std::string title;                 // the axis title with its unit
    std::string legend;                // the legend entry
    std::vector<double> values;        // one per frequency; NaN: none there
    std::vector<double> low, high;     // a band from low to high; empty: none
    std::vector<std::uint8_t> hollow;  // non-zero: the point is drawn hollow; empty: none
};

struct ReportFigure {
    std::vector<double> frequencyMhz;
    ReportCurve curves[2];
    bool dotPoints = false;            // a dot on every point (a few frequencies)
    std::vector<int> counts;           // a number above the plot per frequency; empty: none
    std::string countLabel;            // what stands left of those numbers
    std::string hollowLegend;          // legend entry of hollow points, when there are any
    std::vector<std::string> caption;  // lines below the plot, wrapped to the width
    FrequencyScale scale = FrequencyScale::Automatic;
};

// The files a report figure goes into.
enum class ReportFormat : std::int8_t { Png = 0, Svg = 1, Pdf = 2 };

// Sizes a report figure may have, in points (1/72 inch): 4 × 3 inches up
// to 20 × 20. Within these every text keeps its size and nothing overlaps.
inline constexpr double reportMinWidth = 288, reportMinHeight = 216;
inline constexpr double reportMaxWidth = 1440, reportMaxHeight = 1440;
// The default for SVG and PDF: 6.4 × 4 inches.
inline constexpr double reportDefaultWidth = 460.8, reportDefaultHeight = 288;
// A PNG holds this many pixels per inch (and says so); its size is given in
// pixels, 1600 × 1000 (8 × 5 inches) by default.
inline constexpr double reportPixelsPerInch = 200;
inline constexpr double reportPixelsPerPoint = reportPixelsPerInch / 72;
inline constexpr int reportDefaultPngWidth = 1600, reportDefaultPngHeight = 1000;

// A figure size "WxH" in whole pixels (PNG) or points (SVG, PDF) within the
// sizes above: true, or false with `error` saying which sizes there are.
bool readReportSize(std::string_view text, ReportFormat format, double& width, double& height,
                    std::string& error);
// The default size of a format, in its units.
void defaultReportSize(ReportFormat format, double& width, double& height);
// Text sizes in points.
inline constexpr double reportTickSize = 8, reportTitleSize = 9, reportLegendSize = 8,
                        reportCaptionSize = 8, reportCountSize = 7.5;

// The look of the two curves: a dark blue solid line and a lighter orange
// dashed one, told apart in grey as well as in colour.
extern const ReportColour reportCurveColours[2];
extern const LineStyle reportCurveStyles[2];

struct ReportBox {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

struct ReportText {
    std::string text;
    double x = 0, y = 0;  // start of the baseline
    double size = 0;
    bool upwards = false;
    ReportColour colour;
    ReportBox box;  // what the text covers
};

struct ReportAxisTick {
    double value = 0;
    double position = 0;  // x or y in points
    bool major = false;   // a longer tick (a decade, or any tick of a linear axis)
    bool labelled = false;
};

struct ReportAxis {
    double low = 0, high = 1;  // the values at the two ends
    bool logarithmic = false;
    double start = 0, end = 1;  // positions of low and high (points)
    std::vector<ReportAxisTick> ticks;
    double step = 0;  // of a linear axis
    // The position of a value; NaN for a value a logarithmic axis cannot show.
    double position(double value) const;
};

enum class LegendSample : std::int8_t { Line = 0, Band = 1, HollowMarker = 2 };

struct ReportLegendEntry {
    LegendSample sample = LegendSample::Line;
    int curve = 0;
    ReportBox box;  // where the sample is drawn
};

struct ReportLayout {
    double width = 0, height = 0;
    ReportBox plot;
    ReportAxis frequency;
    ReportAxis values[2];
    std::vector<ReportText> texts;
    std::vector<ReportLegendEntry> legend;
};

// Where everything goes on a figure of width × height points.
ReportLayout layoutReport(const ReportFigure& figure, double width, double height,
                          ReportCanvas& canvas);
// Draws a laid-out figure.
void drawReport(const ReportFigure& figure, const ReportLayout& layout, ReportCanvas& canvas);
// Both.
void drawReportFigure(const ReportFigure& figure, double width, double height,
                      ReportCanvas& canvas);

// Text that any font machinery takes: bytes that are no UTF-8 character and
// control characters (a file name may hold any byte) become U+FFFD.
std::string printableText(std::string_view text);

// The line with points left out where they lie within `tolerance` of the line
// through the points kept (Douglas and Peucker), each piece between NaN
// breaks on its own, its ends kept: what a raster draws of it stays the same.
std::vector<ReportPoint> simplifyLine(const std::vector<ReportPoint>& points, double tolerance);

}  // namespace vok
