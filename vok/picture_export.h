// Pictures of the plot window as PNG files: `vok --png` draws a view of a
// measurement without any display, and the window's P key writes what it shows
// beside the measurement.
#pragma once

#include <optional>
#include <string>

#include "model/probe_geometry.h"

namespace vok {

// `vok --png MEASUREMENT OUT.png [--plot N] [--size WxH] [--dimensions TEXT]`.
struct PictureRequest {
    std::string measurementPath;
    std::string picturePath;
    int plotIndex = 1;                                  // the plot the window opens on
    int screenMode = 0;                                 // 0: the settings' screen mode
    std::optional<ProbeGeometry> probe = std::nullopt;  // replaces the file's line and vok.ini
};

// Screen mode of a window size "WxH" (512x384 16, 640x480 12, 800x600 19,
// 1024x768 20); 0 for any other text.
int screenModeForSize(const std::string& size);

// Loads the measurement with the settings file (its probe, screen mode and
// grid), draws the plot the window would open on, the whole span, and writes
// the picture. Returns 0, or prints one line on standard error and returns 1
// with no picture file written.
int runPictureExport(const PictureRequest& request, const std::string& settingsPath);
// The same with the settings file vok reads (picture_command.cpp).
int runPictureExport(const PictureRequest& request);
// Prints "vok: " and the message on standard error; returns 1.
int failPicture(const std::string& message);

// The picture name of a view: NAME-PLOT.png beside the measurement, NAME
// being the measurement's file name without its extension.
std::string viewPicturePath(const std::string& measurementPath, int plotIndex);

}  // namespace vok
