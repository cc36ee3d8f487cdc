// The device a report figure is drawn on: a vector graphics surface (PNG,
// SVG or PDF through cairo, platform/report_file.h) or, in tests, a recorder.
// Coordinates are points (1/72 inch) from the top left corner, y downwards.
// The figure (plot/report_figure.h) decides what goes where; the device only
// draws and measures text in its font.
#pragma once

#include <string_view>
#include <vector>

namespace vok {

struct ReportColour {
    double red = 0, green = 0, blue = 0;  // 0 ... 1
    double alpha = 1;
};

struct ReportPoint {
    double x = 0, y = 0;
};

// How wide a text is in the device's font and how far it reaches above and
// below its baseline, in points.
struct TextExtent {
    double width = 0, ascent = 0, descent = 0;
};

struct LineStyle {
    ReportColour colour;
    double width = 1;            // points
    std::vector<double> dashes;  // on, off, ... in points; empty: solid
};

class ReportCanvas {
  public:
    virtual ~ReportCanvas() = default;

    // The text (UTF-8) as the device's font sets it at `size` points.
    virtual TextExtent measureText(std::string_view text, double size) = 0;
    // Text whose baseline starts at (x, y): left to right, or, `upwards`,
    // turned a quarter to the left and read from the bottom up.
    virtual void drawText(double x, double y, std::string_view text, double size, bool upwards,
                          const ReportColour& colour) = 0;
    // One line through the points in order; a point with a NaN coordinate
    // breaks it (the line goes on from the next point).
    virtual void strokeLine(const std::vector<ReportPoint>& points, const LineStyle& style) = 0;
    // Separate straight segments (grid lines, ticks): points two by two.
    virtual void strokeSegments(const std::vector<ReportPoint>& ends, const LineStyle& style) = 0;
    // The polygon through the points, closed, filled.
    virtual void fillArea(const std::vector<ReportPoint>& outline, const ReportColour& colour) = 0;
    // A circle of `radius` points at every centre, filled (fill.alpha 0:
    // not filled) and edged.
    virtual void drawMarkers(const std::vector<ReportPoint>& centres, double radius,
                             const ReportColour& fill, const LineStyle& edge) = 0;
    // What follows is drawn only inside the rectangle, until unclip().
    virtual void clipTo(double x, double y, double width, double height) = 0;
    virtual void unclip() = 0;
};

}  // namespace vok
