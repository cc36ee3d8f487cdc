// Axis scaling, grid and labels of the plot window.
#include "plot/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "input/sweep.h"
#include "model/complex.h"

namespace vok {

namespace {

constexpr int plotRight = 631;
constexpr int plotTop = 471;
constexpr int labelColour = 7;
constexpr int gridColour = 8;
constexpr int fineGridColour = 5;
constexpr int zeroLineColour = 15;

// Axis limits beyond this are pulled in, so that round limits, spans and the
// grid loops stay inside 32-bit integers whatever the column holds.
constexpr float axisBound = 1.0e8f;

// A grid loop never draws more than this many lines, even for an axis state
// that was not made by scaleAxis.
constexpr std::int64_t maxGridLines = 4096;

// "%.7g" without a trailing "." (as in "1000." for some formatters).
int formatAxisNumber(float value, char* text, int capacity) {
    int length = std::snprintf(text, capacity, "%.7g", static_cast<double>(value));
    if (length < 0) length = 0;
    length = std::min(length, capacity - 1);
    if (length > 0 && text[length - 1] == '.') text[--length] = '\0';
    return length;
}

int divisionsPerStep(int span) {
    return span <= 2 ? 5 : (span <= 5 ? 2 : 1);
}

// Calls draw(u) for u from first to last in steps of step, both ends included.
template <typename Draw>
void forEachGridValue(std::int64_t first, std::int64_t last, std::int64_t step, Draw draw) {
    if (step <= 0) return;
    std::int64_t count = 0;
    for (std::int64_t u = first; u <= last && count < maxGridLines; u += step, ++count) draw(u);
}

double valueY(const PlotFrame& frame, const AxisState& axes, double value) {
    return (value - axes.valueLow) * static_cast<double>(axes.yScale) + frame.layout.plotBottom;
}

double frequencyX(const PlotFrame& frame, const AxisState& axes, double frequencyMhz) {
    return (frequencyMhz - axes.freqLow) * static_cast<double>(axes.xScale) + frame.layout.plotLeft;
}

void horizontalLine(const PlotFrame& frame, const AxisState& axes, double value, int colour,
                    Raster& raster) {
    const double y = valueY(frame, axes, value);
    drawLine(raster, frame.layout.plotLeft, y, plotRight, y, colour);
}

void verticalLine(const PlotFrame& frame, const AxisState& axes, double frequencyMhz, int colour,
                  Raster& raster) {
    const double x = frequencyX(frame, axes, frequencyMhz);
    drawLine(raster, x, frame.layout.plotBottom, x, plotTop, colour);
}

void drawValueLabels(const PlotFrame& frame, const AxisState& axes, Raster& raster) {
    // A span of one unit gets labels at fifths of a unit.
    const int d = axes.valueSpan <= 1 ? 5 : 1;
    const double charWidth = frame.layout.charWidth;
    forEachGridValue(
        std::int64_t{d} * axes.valueLow, std::int64_t{d} * axes.valueHigh, axes.valueStep,
        [&](std::int64_t u) {
            char text[32];
            const float value = static_cast<float>(static_cast<double>(u) /
                                                   (d * static_cast<double>(frame.valueScale)));
            const int length = formatAxisNumber(value, text, sizeof text);
            // Ends 2 units left of the plot area, but never starts off the window.
            const int x = std::max(2, roundToInt(frame.layout.plotLeft - 2 - length * charWidth));
            const double y =
                valueY(frame, axes, static_cast<double>(u) / d) + frame.layout.valueLabelRise;
            drawText(raster, x, y, std::string_view(text, length), labelColour);
        });
}

void drawFrequencyLabels(const PlotFrame& frame, const AxisState& axes, int df, Raster& raster) {
    const int e = axes.freqSpan <= 1 ? df : 1;
    const double charWidth = frame.layout.charWidth;
    const std::int64_t last = std::int64_t{e} * axes.freqHigh;
    forEachGridValue(std::int64_t{e} * axes.freqLow, last, axes.freqStep, [&](std::int64_t u) {
        char text[32];
        const double frequencyMhz = static_cast<double>(u) / e;
        const int length = formatAxisNumber(static_cast<float>(frequencyMhz), text, sizeof text);
        const double w = length * charWidth;
        const double lineX = frequencyX(frame, axes, frequencyMhz);
        // Centred under its grid line; a long last label is moved left so that
        // it ends at the window's right edge instead of running off it.
        const double x = (u == last && length > 2) ? lineX + 8 - w : lineX + 1 - w / 2;
        drawText(raster, x, frame.layout.freqLabelY, std::string_view(text, length), labelColour);
    });
}

}  // namespace

PlotLayout plotLayoutFor(int screenMode) {
    PlotLayout layout;
    layout.screenMode = screenMode;
    switch (screenMode) {
        case ScreenMode::size512x384:
            layout.width = 512, layout.height = 384, layout.textColumns = 64;
            layout.plotLeft = 26, layout.plotBottom = 22, layout.freqLabelY = 15;
            layout.valueLabelRise = 8, layout.charWidth = 10.0f, layout.nameRight = 625;
            layout.secondNameY = 444, layout.snapshotSize = 196612, layout.menuColumn = 39;
            layout.commentRow = 2, layout.commentColumn = 4;
            break;
        case ScreenMode::size640x480:
            layout.width = 640, layout.height = 480, layout.textColumns = 80;
            layout.plotLeft = 21, layout.plotBottom = 20, layout.freqLabelY = 15;
            layout.valueLabelRise = 7, layout.charWidth = 8.0f, layout.nameRight = 625;
            layout.secondNameY = 448, layout.snapshotSize = 307204, layout.menuColumn = 54;
            layout.commentRow = 2, layout.commentColumn = 4;
            break;
        case ScreenMode::size800x600:
            layout.width = 800, layout.height = 600, layout.textColumns = 100;
            layout.plotLeft = 17, layout.plotBottom = 17, layout.freqLabelY = 12;
            layout.valueLabelRise = 5, layout.charWidth = 6.4f, layout.nameRight = 627;
            layout.secondNameY = 450, layout.snapshotSize = 480004, layout.menuColumn = 74;
            layout.commentRow = 3, layout.commentColumn = 6;
            break;
        default:  // 20, and any mode the window does not know
            layout.width = 1024, layout.height = 768, layout.textColumns = 128;
            layout.plotLeft = 15, layout.plotBottom = 15, layout.freqLabelY = 10;
            layout.valueLabelRise = 4, layout.charWidth = 5.12f, layout.nameRight = 627;
            layout.secondNameY = 453, layout.snapshotSize = 786436, layout.menuColumn = 102;
            layout.commentRow = 3, layout.commentColumn = 6;
            break;
    }
    return layout;
}

AxisScale scaleAxis(float lo, float hi, int limit) {
    // Non-finite or enormous limits would make the integer limits undefined.
    if (std::isnan(lo)) lo = std::isnan(hi) ? 0.0f : hi;
    if (std::isnan(hi)) hi = lo;
    lo = std::clamp(lo, -axisBound, axisBound);
    hi = std::clamp(hi, -axisBound, axisBound);
    // Fewer than three divisions could never be reached by limits straddling 0.
    limit = std::clamp(limit, 3, 1000);
    static constexpr double multiplier[3] = {2.0, 2.5, 2.0};
    AxisScale axis;
    int j = 0;
    for (;;) {
        const double step = axis.step;
        axis.low = floorToInt(static_cast<float>(lo / step)) * axis.step;
        axis.high = ceilToInt(static_cast<float>(hi / step)) * axis.step;
        axis.span = axis.high - axis.low;
        if (static_cast<std::int64_t>(axis.span) < std::int64_t{limit} * axis.step) break;
        axis.step = roundToInt(axis.step * multiplier[j]);
        j = (j + 1) % 3;
    }
    // Limits that are one and the same integer would give a span of 0 and an
    // infinite scale; one step above keeps the axis drawable.
    if (axis.span <= 0) {
        axis.high = axis.low + axis.step;
        axis.span = axis.step;
    }
    return axis;
}

int roundFrequencyStep(double frequencyMhz) {
    if (frequencyMhz <= 10) return 1;
    if (frequencyMhz <= 20) return 2;
    if (frequencyMhz <= 50) return 5;
    if (frequencyMhz <= 100) return 10;
    if (frequencyMhz <= 200) return 20;
    if (frequencyMhz <= 500) return 50;
    return 100;  // also NaN
}

void drawAxes(const PlotFrame& frame, const float* leftColumn, const float* rightColumn,
              ValueTracker& tracker, AxisState& axes, Raster& raster) {
    if (savedPictureShown(frame.overlayState)) {
        axes.rangeHigh = frame.savedValueHigh;
        axes.rangeLow = frame.savedValueLow;
    } else {
        const int first = std::max(frame.spanStart, 0);
        const int last = std::min(frame.spanEnd, sweepCapacity - 1);
        // Written as "v > max" so that NaN points leave the extremes alone.
        for (int i = first; i <= last; ++i) {
            const float l = leftColumn[i], r = rightColumn[i];
            if (l > tracker.leftMax) tracker.leftMax = l;
            if (l < tracker.leftMin) tracker.leftMin = l;
            if (r > tracker.rightMax) tracker.rightMax = r;
            if (r < tracker.rightMin) tracker.rightMin = r;
        }
        float hi, lo;
        if (frame.curveSelection == CurveSelection::both) {
            hi = std::max(tracker.leftMax, tracker.rightMax);
            lo = std::min(tracker.leftMin, tracker.rightMin);
        } else if (frame.curveSelection == CurveSelection::left) {
            hi = tracker.leftMax, lo = tracker.leftMin;
        } else {
            hi = tracker.rightMax, lo = tracker.rightMin;
        }
        // No value seen yet (an empty span or only NaN): an axis around 0.
        if (!(lo <= hi)) lo = hi = 0.0f;
        axes.rangeHigh = hi * frame.valueScale;
        axes.rangeLow = lo * frame.valueScale;
        if (axes.rangeHigh == axes.rangeLow) {
            axes.rangeLow -= 1;
            axes.rangeHigh += 1;
        }
    }
    const AxisScale value = scaleAxis(axes.rangeLow, axes.rangeHigh, 9);
    axes.valueStep = value.step;
    axes.valueLow = value.low;
    axes.valueHigh = value.high;
    axes.valueSpan = value.span;
    axes.yScale =
        static_cast<float>(plotTop - frame.layout.plotBottom) / static_cast<float>(axes.valueSpan);
    if (savedPictureShown(frame.overlayState)) return;  // the saved picture has grid and labels
    drawGrid(frame, axes, raster);
    drawValueLabels(frame, axes, raster);
}

void drawGrid(const PlotFrame& frame, const AxisState& axes, Raster& raster) {
    const int dv = divisionsPerStep(axes.valueSpan);
    const int df = divisionsPerStep(axes.freqSpan);
    const std::int64_t g = frame.gridMode;
    if (g != 0) {
        std::int64_t n = g * dv;
        forEachGridValue(
            n * axes.valueLow, n * axes.valueHigh, axes.valueStep, [&](std::int64_t u) {
                horizontalLine(frame, axes, static_cast<double>(u) / static_cast<double>(n),
                               fineGridColour, raster);
            });
        n = g * df;
        forEachGridValue(n * axes.freqLow, n * axes.freqHigh, axes.freqStep, [&](std::int64_t u) {
            verticalLine(frame, axes, static_cast<double>(u) / static_cast<double>(n),
                         fineGridColour, raster);
        });
    }
    const std::int64_t valueFirst = std::int64_t{dv} * axes.valueLow;
    const std::int64_t valueLast = std::int64_t{dv} * axes.valueHigh;
    forEachGridValue(valueFirst, valueLast, axes.valueStep, [&](std::int64_t u) {
        // The zero line stands out only inside the range, not as its frame.
        const bool zeroInside = u == 0 && u > valueFirst && u < valueLast;
        horizontalLine(frame, axes, static_cast<double>(u) / dv,
                       zeroInside ? zeroLineColour : gridColour, raster);
    });
    forEachGridValue(std::int64_t{df} * axes.freqLow, std::int64_t{df} * axes.freqHigh,
                     axes.freqStep, [&](std::int64_t u) {
                         verticalLine(frame, axes, static_cast<double>(u) / df, gridColour, raster);
                     });
    drawFrequencyLabels(frame, axes, df, raster);
}

}  // namespace vok
