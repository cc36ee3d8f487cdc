// One curve of the plot window: a polyline over the visible points in its own
// pair of palette entries (normal and half brightness), and its name beside it.
#include "plot/curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vok {

namespace {

constexpr int leftBaseEntry = 12;   // dimmed points: 11
constexpr int rightBaseEntry = 10;  // dimmed points: 9
// Under a saved picture the new curve goes to the entries 8 below, so that the
// saved curves (drawn in 12/11 and 10/9) can be darkened by their palette alone.
constexpr int overlayEntryShift = 8;
constexpr int labelColour = 7;
constexpr int labelLookAhead = 10;  // points compared to decide above or below

// Clips the segment to the logical window with a small margin (Liang-Barsky),
// so that a value far off the axis costs no more dots than the window holds.
// False when nothing of it is inside.
bool clipToWindow(double& x0, double& y0, double& x1, double& y1) {
    constexpr double margin = 2;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + margin, logicalWidth + margin - x0, y0 + margin,
                         logicalHeight + margin - y0};
    double enter = 0, leave = 1;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    if (enter > leave) return false;
    x1 = x0 + leave * dx;
    y1 = y0 + leave * dy;
    x0 += enter * dx;
    y0 += enter * dy;
    return true;
}

// One dot every dotSpacing logical units along the curve. travelled carries
// the distance since the last dot from segment to segment, so that a dense
// sweep, whose segments are far shorter than the spacing, stays dotted.
void drawDottedSegment(Raster& raster, double x0, double y0, double x1, double y1, int colour,
                       double& travelled) {
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
    if (!clipToWindow(x0, y0, x1, y1)) return;
    const double length = std::hypot(x1 - x0, y1 - y0);
    double at = dotSpacing - travelled;  // along this segment, to the next dot
    for (; at <= length; at += dotSpacing) {
        const double t = length > 0 ? at / length : 0;
        plotPixel(raster, x0 + t * (x1 - x0), y0 + t * (y1 - y0), colour);
    }
    travelled = length - (at - dotSpacing);
}

}  // namespace

std::uint32_t halfColour(std::uint32_t colour) {
    return (colour >> 1) & 0x1F1F1Fu;
}

std::uint32_t darkerColour(std::uint32_t colour) {
    return colour - ((colour >> 2) & 0x0F0F0Fu) - ((colour >> 3) & 0x070707u);
}

void drawCurve(const PlotFrame& frame, const AxisState& axes, const Sweep& sweep,
               const float* column, std::uint32_t colour, int labelIndex, std::string_view label,
               Raster& raster, bool markUnfitted) {
    int base = labelIndex < 0 ? rightBaseEntry : leftBaseEntry;
    const bool savedPictureUnder = savedPictureShown(frame.overlayState);
    if (savedPictureUnder) {
        const std::uint32_t darker = darkerColour(colour);
        setPaletteEntry(raster, base, darker);
        setPaletteEntry(raster, base - 1, halfColour(darker));
        base -= overlayEntryShift;
    }
    setPaletteEntry(raster, base, colour);
    setPaletteEntry(raster, base - 1, halfColour(colour));

    const double freqLow = axes.freqLow, xScale = axes.xScale;
    const double valueLow = axes.valueLow, yScale = axes.yScale;
    const double valueScale = frame.valueScale;
    const double plotLeft = frame.layout.plotLeft, plotBottom = frame.layout.plotBottom;
    const int first = std::max(frame.spanStart, 0);
    const int last = std::min(frame.spanEnd, sweepCapacity - 1);
    const auto mark = static_cast<std::int8_t>(frame.markQuarterWave);
    double previousX = 0, previousY = 0;
    double travelled = dotSpacing;  // a dotted stretch starts with a dot
    for (int i = first; i <= last; ++i) {
        const double x = (sweep.frequency[i] - freqLow) * xScale + plotLeft;
        const double y = (column[i] * valueScale - valueLow) * yScale + plotBottom;
        // A point beyond a quarter wave has the flag -1; with marking on
        // (all bits set) that takes the dimmed entry just below the base.
        const int c = base + static_cast<std::int8_t>(sweep.beyondQuarterWave[i] & mark);
        if (i == first) {
            plotPixel(raster, x, y, c);
        } else if (markUnfitted && (!soilFits(sweep, i - 1) || !soilFits(sweep, i))) {
            drawDottedSegment(raster, previousX, previousY, x, y, c, travelled);
        } else {
            drawLine(raster, previousX, previousY, x, y, c);  // in the colour of its end
            travelled = dotSpacing;
        }
        previousX = x;
        previousY = y;
    }
    if (savedPictureUnder) return;

    // The name goes below a curve that rises over the next points and above
    // one that falls, and to the other side when that would leave the window.
    const int i = labelIndex == std::numeric_limits<int>::min()
                      ? sweepCapacity - 1
                      : std::clamp(std::abs(labelIndex), 0, sweepCapacity - 1);
    const int j = std::clamp(std::min(i + labelLookAhead, frame.spanEnd), 0, sweepCapacity - 1);
    const double charWidth = frame.layout.charWidth;
    const double offset = column[j] >= column[i] ? -charWidth : 2.625 * charWidth;
    const double x = (sweep.frequency[i] - freqLow) * xScale + plotLeft;
    double y = (column[i] * valueScale - valueLow) * yScale + plotBottom + offset;
    if (y < 35)
        y += 3.625 * charWidth;
    else if (y > 470)
        y -= 3.625 * charWidth;
    drawText(raster, x, y, label, labelColour);
}

}  // namespace vok
