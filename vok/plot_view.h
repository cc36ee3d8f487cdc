// The plot window's view state, kept in the shell between openings.
#pragma once

#include <cstdint>
#include <string>

#include "plot/axes.h"

struct PlotView {
    // Kept in the settings file.
    std::int8_t screenMode = 19;          // 16, 12, 19 or 20
    std::int8_t gridMode = 0;             // 0, 2 or 5
    std::int32_t plotWindowPosition = 0;  // packed; 0: where the desktop puts it

    int plotIndex = 1;
    int curveSelection = 3;  // 1 right only, 2 left only, 3 both
    std::uint8_t markQuarterWave = 0;
    int spanStart = 0, spanEnd = 0;
    bool showTrims = false;
    int lastWheel = 0;
    float valueScale = 1;
    ValueTracker valueTracker;
    AxisState axes;
    int leftLabelIndex = 0, rightLabelIndex = 0;
    int plotCode = 0;
    std::string displayName;
    std::string windowTitle;
};
