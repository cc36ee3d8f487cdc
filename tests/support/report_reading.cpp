/*
 * Reads back the figures the programs write, with help from outside tools started through
 * /usr/bin/env: a python3 helper for SVG, pdftoppm to render a PDF page to PPM, and pdftotext for
 * PDF text. Exit code 127 from env means the tool was not found, and that case is reported apart
 * from real failures. readSvgPicture turns the helper's tab-separated lines into an SvgPicture.
 * figureAxes finds tick marks and number labels in that picture and fits each axis with fitLine,
 * so a value can be turned into a position. misplacedText, distanceToLine and colourNear check
 * text placement, nearness to a drawn line, and colours in a rendered page.
 */
#include "report_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "test_files.h"

namespace {

// Empty input gives no parts, and a trailing separator gives no empty last part, but inner empty
// fields stay: "a\t\tb" gives "a", "", "b".
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The whole text must be a number: "12" passes and "12 dB" fails. `value` may be set even when the
// result is false.
bool isNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Callers sort the pairs by value, so the line runs through the smallest and largest labels, and
// every label must lie within 0.01 of it. `labels` is counted even on failure. Log example: 10 at
// 100 and 100 at 200 give scale 100 and offset 0, so 1000 belongs at 300.
AxisFit fitLine(const std::vector<std::pair<double, double>>& valuePositions, bool logarithmic) {
    AxisFit fit;
    fit.logarithmic = logarithmic;
    fit.labels = static_cast<int>(valuePositions.size());
    if (valuePositions.size() < 2) {
        fit.problem = "fewer than two labels";
        return fit;
    }
    auto key = [&](double v) { return logarithmic ? std::log10(v) : v; };
    const auto& first = valuePositions.front();
    const auto& last = valuePositions.back();
    fit.scale = (last.second - first.second) / (key(last.first) - key(first.first));
    fit.offset = first.second - fit.scale * key(first.first);
    for (const auto& [value, position] : valuePositions)
        if (std::fabs(fit.position(value) - position) > 0.01) {
            fit.problem = "label " + std::to_string(value) + " at " + std::to_string(position) +
                          ", not on the line through the others (" +
                          std::to_string(fit.position(value)) + ")";
            return fit;
        }
    fit.ok = true;
    return fit;
}

}  // namespace

SvgPicture readSvgPicture(const std::string& path) {
    SvgPicture svg;
    const ProgramRun run =
        runProgram("/usr/bin/env", {"python3", VOK_SOURCE_DIR "/tests/support/read_svg.py", path});
    // Setting noPython separates a missing interpreter from a failing helper, whose standard error
    // is kept in `problem`.
    if (run.exitCode == 127) {
        svg.noPython = true;
        svg.problem = "no python3";
        return svg;
    }
    if (run.exitCode != 0) {
        svg.problem = "read_svg.py: " + run.standardError;
        return svg;
    }
    std::istringstream lines(run.standardOutput);
    std::string line;
    while (std::getline(lines, line)) {
        // Each record is a type in field 0 and then tab-separated fields. Records of unknown type,
        // or with too few fields, are ignored.
        const std::vector<std::string> f = split(line, '\t');
        if (f.empty()) continue;
        if (f[0] == "size" && f.size() >= 3) {
            svg.width = std::stod(f[1]);
            svg.height = std::stod(f[2]);
            svg.unit = f.size() > 3 ? f[3] : "";
        } else if (f[0] == "glyphs" && f.size() == 2) {
            svg.glyphs = std::stoi(f[1]);
        } else if (f[0] == "text" && f.size() >= 6) {
            // A text record carries numbers in fields 1, 2, 3 and 5, the upward flag "1" in field
            // 4, and its text in field 6, which may be missing.
            svg.texts.push_back({std::stod(f[1]), std::stod(f[2]), std::stod(f[3]), std::stod(f[5]),
                                 f[4] == "1", f.size() > 6 ? f[6] : ""});
        } else if (f[0] == "path" && f.size() >= 6) {
            SvgPath p{f[1], f[2], std::stod(f[3]), std::stod(f[4]), f[5] == "1", {}};
            if (f.size() > 6)
                for (const std::string& point : split(f[6], ' ')) {
                    const std::vector<std::string> xy = split(point, ',');
                    if (xy.size() == 2) p.points.push_back({std::stod(xy[0]), std::stod(xy[1])});
                }
            svg.paths.push_back(std::move(p));
        }
    }
    // A picture counts as read only once a positive size has been seen.
    svg.ok = svg.width > 0 && svg.height > 0;
    if (!svg.ok) svg.problem = "no size";
    return svg;
}

std::string svgColour(double red, double green, double blue) {
    char text[64];
    // Six decimals per channel: (0.1, 0.1, 0.1) gives "0.100000,0.100000,0.100000". figureAxes
    // finds ticks by comparing stroke text with this exact form.
    std::snprintf(text, sizeof text, "%.6f,%.6f,%.6f", red, green, blue);
    return text;
}

std::uint32_t RgbImage::rgb(int x, int y) const {
    // Like PngPicture::rgb for truecolour: three bytes per pixel, rows from the top, no bounds
    // check.
    const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

RgbImage readPpm(const std::string& path) {
    RgbImage image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    // One whitespace byte separates the header from the binary pixels. Without this get() it would
    // be read as the first pixel byte.
    in.get();
    if (!in || magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) {
        image.problem = "not a binary 8-bit PPM: " + path;
        return image;
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.pixels.data()),
            static_cast<std::streamsize>(image.pixels.size()));
    // ok is set only when every pixel byte arrived.
    image.ok = static_cast<std::size_t>(in.gcount()) == image.pixels.size();
    if (!image.ok) image.problem = "PPM cut off";
    return image;
}

RgbImage renderPdfPage(const std::string& pdf, int dpi, const std::string& workDirectory) {
    const std::string stem = workDirectory + "/page";
    // -singlefile makes pdftoppm write stem.ppm with no page number added, so the path below is
    // known in advance.
    const ProgramRun run = runProgram("/usr/bin/env", {"pdftoppm", "-r", std::to_string(dpi),
                                                       "-singlefile", "-f", "1", pdf, stem});
    if (run.exitCode == 127) {
        RgbImage missing;
        missing.problem = "no pdftoppm";
        return missing;
    }
    if (run.exitCode != 0) {
        RgbImage failed;
        failed.problem = "pdftoppm: " + run.standardError;
        return failed;
    }
    return readPpm(stem + ".ppm");
}

std::string pdfText(const std::string& pdf, bool& found) {
    // "-" sends the text to standard output. `found` is false only when env could not start
    // pdftotext; other failures return whatever output there was.
    const ProgramRun run = runProgram("/usr/bin/env", {"pdftotext", "-layout", pdf, "-"});
    found = run.exitCode != 127;
    return run.standardOutput;
}

double AxisFit::position(double value) const {
    // The same mapping fitLine checks its labels against: log10 of the value for a logarithmic
    // axis.
    return offset + scale * (logarithmic ? std::log10(value) : value);
}

FigureAxes figureAxes(const SvgPicture& svg, bool logarithmicFrequency) {
    FigureAxes axes;
    // The ticks: the frame-coloured path of separate segments, its short
    // horizontal ones (value ticks) and vertical ones (frequency ticks).
    std::vector<double> valueTicks, frequencyTicks;
    for (const SvgPath& path : svg.paths) {
        if (path.stroke != svgColour(0.1, 0.1, 0.1) || path.points.size() < 6) continue;
        // The points are taken in steps of three: two ends of a segment and one more point before
        // the next segment. A horizontal segment gives a value tick at its y; a vertical one gives
        // a frequency tick at its x.
        for (std::size_t i = 0; i + 1 < path.points.size(); i += 3) {
            const auto& a = path.points[i];
            const auto& b = path.points[i + 1];
            if (std::isnan(a.first) || std::isnan(b.first)) continue;
            if (a.second == b.second) valueTicks.push_back(a.second);
            if (a.first == b.first) frequencyTicks.push_back(a.first);
        }
    }
    // Numbers: those below everything else, centred; those right-aligned
    // left of the others; those left-aligned right.
    std::map<double, std::vector<const SvgText*>> byBaseline, byRightEdge, byLeftEdge;
    for (const SvgText& text : svg.texts) {
        double value;
        if (text.upwards || !isNumber(text.text, value)) continue;
        // Keys are rounded to hundredths, so labels on one baseline or edge group together despite
        // float noise: 123.4567 becomes 123.46.
        byBaseline[std::round(text.y * 100) / 100].push_back(&text);
        byRightEdge[std::round((text.x + text.length) * 100) / 100].push_back(&text);
        byLeftEdge[std::round(text.x * 100) / 100].push_back(&text);
    }
    // Gives the biggest group. On a tie, firstKey keeps the earliest key, the lowest; otherwise
    // the later key wins.
    auto largest = [](const std::map<double, std::vector<const SvgText*>>& groups, bool firstKey) {
        const std::vector<const SvgText*>* best = nullptr;
        for (const auto& [key, group] : groups)
            if (best == nullptr || group.size() > best->size() ||
                (group.size() == best->size() && !firstKey))
                best = &group;
        return best != nullptr ? *best : std::vector<const SvgText*>{};
    };
    // Gives the tick closest to `at`, or NaN when there are no ticks.
    auto nearest = [](const std::vector<double>& ticks, double at) {
        double best = NAN;
        for (const double t : ticks)
            if (std::isnan(best) || std::fabs(t - at) < std::fabs(best - at)) best = t;
        return best;
    };
    std::vector<std::pair<double, double>> frequency, left, right;
    for (const SvgText* text : largest(byBaseline, true)) {
        const double centre = text->x + text->length / 2;
        frequency.push_back({std::stod(text->text), nearest(frequencyTicks, centre)});
    }
    // The value labels: the largest column standing right-aligned, and the
    // largest left-aligned one right of it.
    const std::vector<const SvgText*> leftLabels = largest(byRightEdge, true);
    for (const SvgText* text : leftLabels)
        left.push_back({std::stod(text->text), nearest(valueTicks, text->y - 0.35 * text->size)});
    double leftEdge = leftLabels.empty() ? 0 : leftLabels.front()->x + leftLabels.front()->length;
    std::map<double, std::vector<const SvgText*>> rightSide;
    for (const auto& [edge, group] : byLeftEdge)
        if (edge > leftEdge + 50 && group.size() >= 2) rightSide[edge] = group;
    for (const SvgText* text : largest(rightSide, true))
        right.push_back({std::stod(text->text), nearest(valueTicks, text->y - 0.35 * text->size)});
    // Pairs sort by value first, which fitLine relies on for its first and last points.
    auto byValue = [](auto& pairs) { std::sort(pairs.begin(), pairs.end()); };
    byValue(frequency);
    byValue(left);
    byValue(right);
    axes.frequency = fitLine(frequency, logarithmicFrequency);
    axes.left = fitLine(left, false);
    axes.right = fitLine(right, false);
    return axes;
}

std::string misplacedText(const SvgPicture& svg) {
    auto box = [](const SvgText& t) {
        // Each box extends 0.93 of the font size above the baseline and 0.24 below, with length as
        // its width. Upward text is turned, so its box rises `length` from y and spreads left and
        // right of x instead.
        return t.upwards ? std::array<double, 4>{t.x - 0.93 * t.size, t.y - t.length,
                                                 t.x + 0.24 * t.size, t.y}
                         : std::array<double, 4>{t.x, t.y - 0.93 * t.size, t.x + t.length,
                                                 t.y + 0.24 * t.size};
    };
    // Each text is checked against the picture's bounds and against every later text, and the
    // first problem found is returned.
    for (std::size_t i = 0; i < svg.texts.size(); ++i) {
        const auto a = box(svg.texts[i]);
        if (a[0] < 0 || a[1] < 0 || a[2] > svg.width || a[3] > svg.height)
            return "'" + svg.texts[i].text + "' reaches beyond the picture";
        for (std::size_t j = i + 1; j < svg.texts.size(); ++j) {
            const auto b = box(svg.texts[j]);
            // The comparisons are strict, so boxes that only share an edge do not count as
            // covering.
            if (a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3])
                return "'" + svg.texts[i].text + "' covers '" + svg.texts[j].text + "'";
        }
    }
    return "";
}

// NaN points break the polyline. The result is the distance to the nearest point or segment, or
// INFINITY when there is no usable point. Example: for the segment (0,0)–(10,0) and the point
// (5,3), t = 0.5 and the distance is 3.
double distanceToLine(double x, double y, const std::vector<std::pair<double, double>>& line) {
    double best = INFINITY;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto& a = line[i];
        if (std::isnan(a.first)) continue;
        best = std::min(best, std::hypot(x - a.first, y - a.second));
        if (i + 1 >= line.size() || std::isnan(line[i + 1].first)) continue;
        const auto& b = line[i + 1];
        const double dx = b.first - a.first, dy = b.second - a.second;
        const double length2 = dx * dx + dy * dy;
        // A zero-length segment would divide by zero; its end point has already been measured
        // above.
        if (length2 <= 0) continue;
        const double t = std::clamp(((x - a.first) * dx + (y - a.second) * dy) / length2, 0.0, 1.0);
        best = std::min(best, std::hypot(x - a.first - t * dx, y - a.second - t * dy));
    }
    return best;
}

bool colourNear(const RgbImage& image, double x, double y, int radius, std::uint32_t colour,
                int tolerance) {
    // Searches the square of side 2 × radius + 1 around the pixel holding (x, y), clipped to the
    // image, so radius 1 covers nine pixels.
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    for (int py = cy - radius; py <= cy + radius; ++py)
        for (int px = cx - radius; px <= cx + radius; ++px) {
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
            const std::uint32_t c = image.rgb(px, py);
            bool close = true;
            // Each channel must lie within the tolerance: with tolerance 8, 0x888078 is near
            // 0x808080.
            for (int shift : {16, 8, 0})
                close = close && std::abs(static_cast<int>((c >> shift) & 0xFF) -
                                          static_cast<int>((colour >> shift) & 0xFF)) <= tolerance;
            if (close) return true;
        }
    return false;
}
