// `vok --png`, `--svg` and `--pdf`: the load of the measurement, and the
// drawing of a window view without a display, kept apart
// from the window's P key so that programs that only draw need not know where
// vok.ini lives. Report pictures are drawn by vok/report_command.cpp.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "common/printable_name.h"
#include "input/measurement_reader.h"
#include "input/sweep.h"
#include "model/fit.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/picture_file.h"
#include "platform/regular_file.h"
#include "vok/batch.h"
#include "vok/picture_export.h"
#include "vok/plot_view.h"
#include "vok/settings_file.h"
#include "vok/shell_state.h"

namespace vok {

// The shell state in zero-filled memory, constructed without writing its
// saved snapshot's 768 kB: a picture never shows a snapshot, and each fresh
// page written costs a page fault, which together would take longer than
// drawing the picture.
void PictureShellDeleter::operator()(ShellState* shell) const {
    shell->~ShellState();
    std::free(shell);
}

PictureShellPointer newPictureShellState() {
    void* memory = std::calloc(1, sizeof(ShellState));
    if (memory == nullptr) return nullptr;
    return PictureShellPointer(new (memory) ShellState);
}

namespace {

// The raster (an aggregate of numbers) in zero-filled memory, the part of its
// pages that a window of the screen mode uses mapped in one request: opening
// it clears that part of both pages, which would otherwise take a page fault
// per page.
struct RasterDeleter {
    void operator()(Raster* raster) const { std::free(raster); }
};
using RasterPointer = std::unique_ptr<Raster, RasterDeleter>;

RasterPointer newMappedRaster(int screenMode) {
    auto* raster = static_cast<Raster*>(std::calloc(1, sizeof(Raster)));
    if (raster == nullptr) return nullptr;
    raster->width = 800;
    raster->height = 600;
    raster->shownPage = 1;
    // Of each page only the window's pixels are cleared and drawn.
    const PlotLayout layout = plotLayoutFor(normalScreenMode(screenMode));
    for (std::uint8_t* page : raster->pages)
        mapPagesNow(page, static_cast<std::size_t>(layout.width) * layout.height);
    return RasterPointer(raster);
}

}  // namespace

int loadPictureMeasurement(const PictureRequest& request, const std::string& settingsPath,
                           ShellState& shell, Sweep& sweep, FitState& fit) {
    // As in a batch conversion: the columns the load writes, mapped in one
    // request; all of the sweep when the measured curves are kept too.
    if (request.plotIndex >= 2) {
        mapPagesNow(&sweep, sizeof(Sweep));
    } else {
        mapPagesNow(sweep.frequency, sizeof sweep.frequency);
        mapPagesNow(sweep.permittivity,
                    static_cast<std::size_t>(
                        reinterpret_cast<char*>(sweep.beyondQuarterWave + sweepCapacity) -
                        reinterpret_cast<char*>(sweep.permittivity)));
    }

    // The settings as the panel reads them at its start: probe, screen mode and grid.
    shell.settingsPath = settingsPath;
    readStartSettings(shell, request.measurementPath.c_str());
    const ProbeSource probeSource{settingsPath, request.probe};
    if (request.probe) prepareConversionLoad(shell.load, request.measurementPath, probeSource, {});
    // Plots 0 and 1 show results only; the measured curves are read for the others.
    shell.load.keepCurves = request.plotIndex >= 2;
    loadMeasurement(shell.load, sweep, fit);
    if (sweep.lastIndex < 0) return failPicture(describeLoadFailure(shell.load));
    if (!checkConversionProbe(shell.load, probeSource)) return 1;
    reportPointsBeyondCapacity(shell.load);
    // A slip of the hand must not replace the measurement with a picture.
    for (const std::string* input : {&shell.load.measurementPath, &shell.load.companionPath})
        if (!input->empty() && sameFile(*input, request.picturePath))
            return failPicture("'" + printableName(request.picturePath) +
                               "' is the measurement; it is left as it is");
    if (request.plotIndex > sweep.lastPlot)
        return failPicture("'" + printableName(request.measurementPath) + "' has plots 0 to " +
                           std::to_string(sweep.lastPlot) + ", not " +
                           std::to_string(request.plotIndex));
    return 0;
}

int runPictureExport(const PictureRequest& request, const std::string& settingsPath) {
    const PictureShellPointer shell = newPictureShellState();
    if (shell == nullptr) return failPicture("not enough memory for the settings");
    auto fit = std::make_unique<FitState>();
    const SweepPointer sweep = newSweep();
    if (sweep == nullptr) return failPicture("not enough memory for a sweep");
    if (loadPictureMeasurement(request, settingsPath, *shell, *sweep, *fit) != 0) return 1;

    // The window as it first opens, on the requested plot.
    PlotView& view = shell->view;
    if (request.screenMode != 0) view.screenMode = static_cast<std::int8_t>(request.screenMode);
    shell->load.loadOrigin = LoadOrigin::Reload;  // the view below is the first opening's
    view.markQuarterWave = 0;
    view.plotIndex = request.plotIndex;
    view.curveSelection = CurveSelection::both;
    view.spanStart = 0;
    view.spanEnd = sweep->lastIndex;

    const RasterPointer raster = newMappedRaster(view.screenMode);
    if (raster == nullptr) return failPicture("not enough memory for the picture");
    openPlotView(*shell, *sweep, *raster, true);
    std::string error;
    if (!savePictureFile(*raster, raster->shownPage, request.picturePath, error))
        return failPicture(error);
    return 0;
}

int runPictureExport(const PictureRequest& request) {
    return runPictureExport(request, settingsFilePath(false));
}

}  // namespace vok
