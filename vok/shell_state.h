// The state of vok's shell: paths, the probe and load settings, the settings
// mirror, the console panel and the plot window's view. One instance lives in
// the program's entry; tests make fresh ones.
#pragma once

#include <cstdint>
#include <string>

#include "input/measurement_reader.h"
#include "vok/plot_view.h"
#include "vok/saved_curves.h"

namespace vok {

inline constexpr std::uint8_t settingsFormatVersion = 93;

struct ShellState {
    std::string baseTitle = "3.65";
    std::string settingsPath;          // where vok.ini is read and written
    std::uint8_t settingsVersion = 0;  // first byte as read; 0 when unreadable

    // measurementPath, companionPath, loadOrigin, cmMode, componentMode, geometry.
    LoadSettings load;

    std::int32_t consoleWindowPosition = 0;  // packed; stored back as read
    float readoutFrequency = 0;              // MHz

    // Console panel.
    int selectedField = 0;
    int cursorRow = 9;
    std::string inputBuffer;  // at most 10 characters
    int fieldCount = 7;
    int lastFieldRow = 15;
    int loadedLastIndex = -1;  // Sweep::lastIndex after the latest load
    std::string panelNotice;   // one line in the panel's last row, until the next redraw
    // Started with an instrument (--sweep): the instrument and its grid in a
    // row below the notices, and F5 sweeps again; empty otherwise.
    std::string instrumentRow;
    // The instrument's row says something to act on (the calibration is
    // interpolated, plug it in): shown in yellow.
    bool instrumentWarning = false;
    bool showingKeys = false;  // the panel lists its keys until the next key

    PlotView view;
    SavedCurves saved;
};

}  // namespace vok
