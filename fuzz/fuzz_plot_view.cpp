// Measurement files as they reach vok's plot window: loaded like
// fuzz_measurement_reader's inputs (same layout: a selector byte, the file, a
// NUL and the companion file), then every plot of the file is drawn, and the
// keys that rescale, re-span, change the display form, save and recall are
// pressed on the last one. The window is a device that shows nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_files.h"
#include "tests/support/null_plot_device.h"
#include "tests/support/typical_probe.h"
#include "vok/plot_session.h"
#include "vok/plot_view.h"
#include "vok/settings_file.h"

using namespace vok;

namespace {

const FuzzDirectory directory;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned selector = data[0];
    const std::string measurementPath = writeMeasurementInput(directory, data, size);

    // Fresh records for every input, copied rather than allocated (page faults
    // of new large records would take most of the time).
    static const auto pristineShell = std::make_unique<ShellState>();
    static const auto pristineSweep = std::make_unique<Sweep>();
    static const auto shell = std::make_unique<ShellState>();
    static const auto sweep = std::make_unique<Sweep>();
    static const auto raster = std::make_unique<Raster>();
    *shell = *pristineShell;
    *sweep = *pristineSweep;
    auto fit = std::make_unique<FitState>();
    shell->load.measurementPath = measurementPath;
    shell->load.componentMode = static_cast<ComponentMode>(selector / 3 % 3);
    shell->load.loadOrigin =
        selector / 9 % 2 == 0 ? LoadOrigin::FreshTakingDimensions : LoadOrigin::FreshKeepingProbe;
    if (selector / 18 % 2 == 0) shell->load.geometry = typicalProbe();
    shell->view.screenMode = selector / 36 % 2 == 0 ? 16 : 20;
    shell->view.gridMode = static_cast<std::int8_t>(selector / 72 % 2 == 0 ? 0 : 5);
    loadMeasurement(shell->load, *sweep, *fit);

    NullPlotDevice device;
    PlotSession session{*shell, *sweep, *fit, device, *raster};
    if (!openPlotDevice(session, 0, 0, true)) std::abort();
    int wheel = 0;
    for (int plot = 0; plot <= sweep->lastPlot + 1; ++plot)
        handlePlotMouse(session, {true, --wheel, false, false});
    handlePlotMouse(session, {true, wheel, true, false});
    handlePlotMouse(session, {true, wheel, false, true});
    const PlotKey keys[] = {{'G', 0}, {255, 75}, {255, 77}, {'D', 0}, {'S', 0}, {'O', 0}, {'R', 0},
                            {'M', 0}, {255, 76}, {'C', 0},  {'1', 0}, {'F', 0}, {'?', 0}};
    for (const PlotKey key : keys) handlePlotKey(session, key);
    ::unlink(measurementPath.c_str());
    return 0;
}
