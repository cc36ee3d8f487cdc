// Reading report pictures back as other programs would: an SVG through
// Python's XML parser (tests/support/read_svg.py), a PDF through poppler's
// pdftoppm and pdftotext, pictures as binary PPM. And the axes of a figure
// recovered from what it shows: the tick labels' numbers at their ticks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SvgText {
    double x = 0, y = 0, size = 0, length = 0;
    bool upwards = false;
    std::string text;
};

struct SvgPath {
    std::string stroke, fill;  // "r,g,b" (0 ... 1) or "none"
    double fillOpacity = 1, strokeWidth = 1;
    bool dashed = false;
    std::vector<std::pair<double, double>> points;  // NaN pair: a new subpath
};

struct SvgPicture {
    bool ok = false;
    bool noPython = false;
    std::string problem;
    double width = 0, height = 0;
    std::string unit;
    int glyphs = 0;
    std::vector<SvgText> texts;
    std::vector<SvgPath> paths;
};

SvgPicture readSvgPicture(const std::string& path);

// "r,g,b" of a colour given as 0 ... 1.
std::string svgColour(double red, double green, double blue);

// A picture as red, green, blue bytes.
struct RgbImage {
    bool ok = false;
    std::string problem;
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint32_t rgb(int x, int y) const;
};
RgbImage readPpm(const std::string& path);
// The first page of a PDF drawn by pdftoppm at `dpi`; problem "no pdftoppm"
// when poppler's tools are not installed.
RgbImage renderPdfPage(const std::string& pdf, int dpi, const std::string& workDirectory);
// What pdftotext reads from a PDF; exit code 127 in `found` when missing.
std::string pdfText(const std::string& pdf, bool& found);

// An axis of a figure: position = offset + scale · value (or · log10 value).
struct AxisFit {
    bool ok = false;
    std::string problem;
    bool logarithmic = false;
    double offset = 0, scale = 0;
    int labels = 0;
    double position(double value) const;
};

// The frequency axis from the figure's labels below the plot (numbers
// centred under their ticks), and the value axes from the numbers left and
// right of the plot, each at the tick nearest its middle; `frameColour` is
// the colour of the ticks' path.
struct FigureAxes {
    AxisFit frequency, left, right;
};
FigureAxes figureAxes(const SvgPicture& svg, bool logarithmicFrequency);

// Texts that cover each other or reach beyond the picture, by the boxes of
// their glyphs (DejaVu Sans reaches 0.93 of its size above the baseline and
// 0.24 below): a line naming the first such text, empty when there is none.
std::string misplacedText(const SvgPicture& svg);

// The distance from a point to a polyline (NaN pairs break it).
double distanceToLine(double x, double y, const std::vector<std::pair<double, double>>& line);

// Whether the picture has a pixel within `radius` of (x, y) that is within
// `tolerance` (per 8-bit channel) of the colour.
bool colourNear(const RgbImage& image, double x, double y, int radius, std::uint32_t colour,
                int tolerance);
