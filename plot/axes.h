// Axis scaling, grid and labels of the plot window: round limits and steps for
// the frequency and value axes, the mapping from data to logical coordinates,
// the grid with its zero line and optional fine grid, and the tick labels.
#pragma once

#include <cstdint>

#include "plot/raster.h"

namespace vok {

// The window sizes by their screen mode numbers, as the settings file stores
// them. The number also enters the plot code (screen mode * 64), so these stay
// plain numbers.
struct ScreenMode {
    static constexpr int size512x384 = 16;
    static constexpr int size640x480 = 12;
    static constexpr int size800x600 = 19;
    static constexpr int size1024x768 = 20;
};

// The fine grid, as the settings file stores it: the number of parts each grid
// division is cut into by fine lines, 0 for none.
struct GridMode {
    static constexpr std::int8_t none = 0;
    static constexpr std::int8_t halves = 2;
    static constexpr std::int8_t fifths = 5;
};

// The curves a plot shows, one bit per curve: the number also enters the plot
// code (its lowest two bits).
struct CurveSelection {
    static constexpr int right = 1;
    static constexpr int left = 2;
    static constexpr int both = right | left;
};

// The saved curves on the screen (the plot window's S, R and O keys).
enum class OverlayState : int {
    none = 0,      // nothing saved
    saved = 1,     // a snapshot is kept; the window shows current data
    overlaid = 2,  // current curves drawn over the snapshot, on its axes
    recalled = 3,  // the snapshot alone
};

// Whether the saved picture lies under (or is) what the window shows: its
// axes, grid and labels stand, the curves are drawn over it.
constexpr bool savedPictureShown(OverlayState state) {
    return state == OverlayState::overlaid || state == OverlayState::recalled;
}

// Where the plot area and the labels lie, per window size (logical units).
struct PlotLayout {
    int screenMode = ScreenMode::size800x600;
    int width = 800, height = 600;  // pixels
    int textColumns = 100;
    int plotLeft = 17;
    int plotBottom = 17;
    int freqLabelY = 12;
    int valueLabelRise = 5;
    float charWidth = 6.4f;
    int nameRight = 627;
    int secondNameY = 450;
    int snapshotSize = 480004;
    int menuColumn = 74;
    int commentRow = 3;
    int commentColumn = 6;
};

// The layout of a screen mode; any other value gets the layout of mode 20.
PlotLayout plotLayoutFor(int screenMode);

struct AxisScale {
    int step = 1, low = 0, high = 0, span = 0;
};

// Round limits for lo...hi with fewer than `limit` divisions (steps 1, 2, 5, 10, ...).
AxisScale scaleAxis(float lo, float hi, int limit);
// Round step in MHz for moving a span end from frequency f.
int roundFrequencyStep(double frequencyMhz);

// Running extremes of the left and right column since the last reset.
struct ValueTracker {
    float leftMax = -3.4e38f, leftMin = 3.4e38f;
    float rightMax = -3.4e38f, rightMin = 3.4e38f;
};

struct AxisState {
    int freqStep = 1, freqLow = 0, freqHigh = 0, freqSpan = 0;  // MHz
    float xScale = 0;                                           // logical x per MHz
    float rangeLow = 0, rangeHigh = 0;  // unrounded value-axis limits, axis units
    int valueStep = 1, valueLow = 0, valueHigh = 0, valueSpan = 0;
    float yScale = 0;  // logical y per axis unit
};

// What drawing the axes and curves reads of the plot window's view.
struct PlotFrame {
    PlotLayout layout;
    int spanStart = 0, spanEnd = -1;  // visible point indices
    float valueScale = 1;             // stored value to axis units: 1, 10 or 1000
    int curveSelection = CurveSelection::both;
    OverlayState overlayState = OverlayState::none;
    int gridMode = GridMode::none;
    std::uint8_t markQuarterWave = 0;  // 0 or 255
    float savedValueLow = 0, savedValueHigh = 0;
};

// Fixes the value axis from both columns over the span (or the saved range) and,
// unless a saved picture is shown, draws grid and value labels on the draw page.
void drawAxes(const PlotFrame& frame, const float* leftColumn, const float* rightColumn,
              ValueTracker& tracker, AxisState& axes, Raster& raster);
void drawGrid(const PlotFrame& frame, const AxisState& axes, Raster& raster);

}  // namespace vok
