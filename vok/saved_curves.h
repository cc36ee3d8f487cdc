// The saved curves: a snapshot of the plot window with what is needed to draw
// current data on the same axes. Kept in the settings file across runs.
#pragma once

#include <cstdint>
#include <string>

#include "plot/axes.h"

namespace vok {

inline constexpr int savedImageCapacity = 786436;  // 4 + 1024*768

struct SavedCurves {
    std::int32_t savedPlotCode = 0;
    float savedValueLow = 0, savedValueHigh = 0;           // value range, axis units
    float savedStartFrequency = 0, savedEndFrequency = 0;  // MHz
    std::string savedFileName;
    std::string savedTitle;
    std::int32_t savedImageSize = 0;  // 0: nothing saved
    // No initialiser: zero where the record is value-initialised
    // (std::make_unique<ShellState>()); vok --png, which never shows a
    // snapshot, leaves its 768 kB unwritten. Only savedImageSize bytes are read.
    std::uint8_t savedImage[savedImageCapacity];
    OverlayState overlayState = OverlayState::none;
};

// A snapshot fits a view only in the same screen mode (bits 6-10 of the codes),
// where its bitmap has the window's size. Recall takes the same view, or any
// S-parameter plot for an S-parameter snapshot (plot kinds above 8); overlay
// only the same view, so that the current curves land on the saved axes.
bool canRecallSnapshot(int plotCode, int savedPlotCode);
bool canOverlaySnapshot(int plotCode, int savedPlotCode);

}  // namespace vok
