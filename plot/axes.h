// Axis scaling, grid and labels of the plot window: round limits and steps for
// the frequency and value axes, the mapping from data to logical coordinates,
// the grid with its zero line and optional fine grid, and the tick labels.
#pragma once

#include <cstdint>

#include "plot/raster.h"

// Where the plot area and the labels lie, per window size (logical units).
struct PlotLayout {
    int screenMode = 19;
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

// Screen modes 16, 12, 19, 20; any other value gets the layout of mode 20.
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
    float xScale = 0;  // logical x per MHz
    float rangeLow = 0, rangeHigh = 0;  // unrounded value-axis limits, axis units
    int valueStep = 1, valueLow = 0, valueHigh = 0, valueSpan = 0;
    float yScale = 0;  // logical y per axis unit
};

// What drawing the axes and curves reads of the plot window's view.
struct PlotFrame {
    PlotLayout layout;
    int spanStart = 0, spanEnd = -1;  // visible point indices
    float valueScale = 1;              // stored value to axis units: 1, 10 or 1000
    int curveSelection = 3;            // 1 right only, 2 left only, 3 both
    int overlayState = 0;              // > 1 while a saved picture lies under the curves
    int gridMode = 0;                  // 0, 2 or 5
    std::uint8_t markQuarterWave = 0;  // 0 or 255
    float savedValueLow = 0, savedValueHigh = 0;
};

// Fixes the value axis from both columns over the span (or the saved range) and,
// unless a saved picture is shown, draws grid and value labels on the draw page.
void drawAxes(const PlotFrame& frame, const float* leftColumn, const float* rightColumn,
              ValueTracker& tracker, AxisState& axes, Raster& raster);
void drawGrid(const PlotFrame& frame, const AxisState& axes, Raster& raster);
