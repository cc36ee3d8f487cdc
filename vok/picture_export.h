// Pictures of a measurement without any display: `vok --png` draws the plot
// window's view as PNG (or, with --style report, a figure for a document),
// `vok --svg` and `vok --pdf` draw report figures, and the window's P key
// writes what it shows beside the measurement.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/probe_geometry.h"
#include "plot/report_figure.h"

namespace vok {

enum class PictureStyle : std::int8_t { Window = 0, Report = 1 };

// `vok --png|--svg|--pdf MEASUREMENT OUT [--plot N] [--size WxH]
//  [--style window|report] [--log|--linear] [--dimensions TEXT]`.
struct PictureRequest {
    std::string measurementPath;
    std::string picturePath;
    int plotIndex = 1;   // the plot the window opens on
    int screenMode = 0;  // window style; 0: the settings' screen mode
    PictureStyle style = PictureStyle::Window;
    ReportFormat format = ReportFormat::Png;
    double width = 0, height = 0;  // report style: pixels (PNG) or points
    FrequencyScale frequencyScale = FrequencyScale::Automatic;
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
// Draws a report picture of a request (vok/report_command.cpp, which only
// vok-panel links: cairo is a shared library, which the static vok cannot load).
using ReportExport = int (*)(const PictureRequest& request, const std::string& settingsPath);
int runReportExport(const PictureRequest& request, const std::string& settingsPath);

struct FitState;
struct ShellState;
struct Sweep;
// The shell state of a picture, in zero-filled memory.
struct PictureShellDeleter {
    void operator()(ShellState* shell) const;
};
using PictureShellPointer = std::unique_ptr<ShellState, PictureShellDeleter>;
PictureShellPointer newPictureShellState();
// Loads the request's measurement as a picture of it needs (the settings'
// probe; the measured curves for plots 2 and up) and checks the plot number
// and that the picture would not replace the measurement. 0, or 1 after one
// line on standard error.
int loadPictureMeasurement(const PictureRequest& request, const std::string& settingsPath,
                           ShellState& shell, Sweep& sweep, FitState& fit);
// Prints "vok: " and the message on standard error; returns 1.
int failPicture(const std::string& message);

// The picture name of a view: NAME-PLOT.png beside the measurement, NAME
// being the measurement's file name without its extension.
std::string viewPicturePath(const std::string& measurementPath, int plotIndex);

}  // namespace vok
