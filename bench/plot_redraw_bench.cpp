// A full redraw of the plot window at 1024 x 768 with 8192 points: clear the
// drawing page, axes with grid and labels, both curves, the file name, and the
// picture handed to SDL through the palette. SDL runs on its dummy video
// driver (software renderer) or, failing that, offscreen, so the figures need
// no display.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "input/sweep.h"
#include "platform/sdl_plot_device.h"
#include "plot/axes.h"
#include "plot/curves.h"
#include "plot/raster.h"

using namespace vok;

namespace {

struct RedrawScene {
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::unique_ptr<Raster> raster = std::make_unique<Raster>();
    PlotFrame frame;
    AxisState axes;

    RedrawScene() {
        for (int i = 0; i < sweepCapacity; ++i) {
            sweep->frequency[i] = 1 + 0.25 * i;
            sweep->permittivity[i] =
                static_cast<float>(20 + 15 * std::exp(-i / 1500.0) + 0.5 * std::sin(i / 7.0));
            sweep->conductivity[i] = static_cast<float>(8 + 4 * std::sin(i / 400.0) + 0.002 * i);
            sweep->beyondQuarterWave[i] = i > 6000 ? -1 : 0;
        }
        sweep->lastIndex = sweepCapacity - 1;
        frame.layout = plotLayoutFor(20);
        frame.spanEnd = sweep->lastIndex;
        frame.gridMode = 5;
        frame.markQuarterWave = 255;
        openRaster(*raster, frame.layout.width, frame.layout.height);
        setPaletteEntry(*raster, 5, 0x0C0C0C);
        setPaletteEntry(*raster, 15, 0x202020);
        const AxisScale f = scaleAxis(static_cast<float>(sweep->frequency[0]),
                                      static_cast<float>(sweep->frequency[sweep->lastIndex]), 12);
        axes.freqStep = f.step, axes.freqLow = f.low, axes.freqHigh = f.high,
        axes.freqSpan = f.span;
        axes.xScale = static_cast<float>(631 - frame.layout.plotLeft) / static_cast<float>(f.span);
    }

    void draw() {
        ValueTracker tracker;  // a redraw with reset
        clearPage(*raster, raster->drawPage);
        drawAxes(frame, sweep->permittivity, sweep->conductivity, tracker, axes, *raster);
        drawCurve(frame, axes, *sweep, sweep->permittivity, 0x3F3300, 1200, "Permittivity",
                  *raster);
        drawCurve(frame, axes, *sweep, sweep->conductivity, 0x3400, -3000, "Conductivity", *raster);
        setPaletteEntry(*raster, 6, 0x2C2C2C);
        drawText(*raster, static_cast<float>(frame.layout.nameRight) - 16 * frame.layout.charWidth,
                 464, "field-probe.s2p", 6);
        flipPages(*raster);
    }
};

// Opens the device on a headless video driver (the one named by
// SDL_VIDEODRIVER when it is set); false when none starts.
bool openHeadless(SdlPlotDevice& device) {
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) return device.open(1024, 768, 0);
    for (const char* driver : {"dummy", "offscreen"}) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        if (device.open(1024, 768, 0)) return true;
    }
    return false;
}

void BM_PlotRedrawAndPresent(benchmark::State& state) {
    RedrawScene scene;
    SdlPlotDevice device;
    if (!openHeadless(device)) {
        state.SkipWithError("no SDL video driver could start");
        return;
    }
    state.SetLabel(std::getenv("SDL_VIDEODRIVER"));
    for (auto _ : state) {
        scene.draw();
        device.present(*scene.raster);
        benchmark::DoNotOptimize(device.presentedPixels());
    }
}
BENCHMARK(BM_PlotRedrawAndPresent)->Unit(benchmark::kMillisecond);

void BM_PlotRedrawDrawingOnly(benchmark::State& state) {
    RedrawScene scene;
    for (auto _ : state) {
        scene.draw();
        benchmark::DoNotOptimize(scene.raster->pages[scene.raster->shownPage][0]);
    }
}
BENCHMARK(BM_PlotRedrawDrawingOnly)->Unit(benchmark::kMillisecond);

void BM_PaletteConversion(benchmark::State& state) {
    RedrawScene scene;
    scene.draw();
    std::vector<std::uint32_t> pixels(1024 * 768);
    std::uint32_t argb[256];
    for (auto _ : state) {
        paletteToArgb(*scene.raster, argb);
        convertShownPage(*scene.raster, argb, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PaletteConversion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
