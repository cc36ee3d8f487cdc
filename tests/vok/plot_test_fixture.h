// Shared by the plot window's tests: a window that plays a script of mouse
// readings and keys, a measurement held in memory, and raster comparison that
// leaves a PNG of both pictures behind when they differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "plot/png_writer.h"
#include "plot/raster.h"
#include "vok/plot_session.h"
#include "vok/plot_view.h"

using namespace vok;

// One pass of the waiting loop: the mouse reading, then the key (0: none).
struct ScriptStep {
    PlotMouse mouse;
    PlotKey key;
};

inline PlotKey plainKey(char c) {
    return {static_cast<unsigned char>(c), 0};
}
inline PlotKey extendedCode(int code) {
    return {255, code};
}
inline ScriptStep keyStep(PlotKey key) {
    return {PlotMouse{}, key};
}
inline ScriptStep mouseStep(int wheel, bool left, bool right) {
    return {PlotMouse{true, wheel, left, right}, PlotKey{}};
}

class ScriptedDevice : public PlotDevice {
  public:
    struct Opening {
        int width, height;
        std::int32_t position;
    };

    std::vector<ScriptStep> script;
    std::size_t next = 0;
    bool openable = true;
    bool isOpen = false;
    std::vector<Opening> openings;
    int closes = 0, presents = 0, discards = 0;
    std::string title;
    std::int32_t where = 0;  // where the window is now

    bool open(int width, int height, std::int32_t packedPosition) override {
        openings.push_back({width, height, packedPosition});
        if (!openable) return false;
        isOpen = true;
        if (packedPosition != 0) where = packedPosition;
        return true;
    }
    void close() override {
        ++closes;
        isOpen = false;
    }
    void present(const Raster&) override { ++presents; }
    void setTitle(std::string_view text) override { title = text; }
    // After the script the user closes the window, so a loop never waits forever.
    PlotKey pollKey() override {
        return next < script.size() ? script[next++].key : PlotKey{255, 107};
    }
    void discardKeys() override { ++discards; }
    PlotMouse readMouse() override {
        return next < script.size() ? script[next].mouse : PlotMouse{};
    }
    std::int32_t position() override { return where; }
};

inline constexpr int fixturePoints = 41;

// 41 points from 10 to 90 MHz: permittivity falling, conductivity rising, the
// last ten points beyond a quarter wave; an S11 pair and an impedance pair.
inline void fillSweep(Sweep& sweep, int points = fixturePoints) {
    sweep.lastIndex = points - 1;
    sweep.fileVariant = FileVariant::Touchstone;
    sweep.lastPlot = 3;
    for (int i = 0; i < points; ++i) {
        sweep.frequency[i] = 10 + 2.0 * i;
        sweep.permittivity[i] = 30 - 0.25f * static_cast<float>(i);
        sweep.conductivity[i] = 5 + 0.5f * static_cast<float>(i);
        sweep.skinDepth[i] = 2 - 0.02f * static_cast<float>(i);
        sweep.lossTangent[i] = 0.5f + 0.01f * static_cast<float>(i);
        sweep.beyondQuarterWave[i] = i >= points - 10 ? -1 : 0;
        sweep.plotPairs[2].first[i] = static_cast<float>(40 + i);
        sweep.plotPairs[2].second(i) = static_cast<float>(-20 + i);
        sweep.plotPairs[3].first[i] = 0.2f - 0.005f * static_cast<float>(i);
        sweep.plotPairs[3].second(i) = 0.1f;
    }
}

// A shell, a measurement and a raster as the panel hands them over; big
// records live on the heap.
struct PlotRig {
    std::unique_ptr<ShellState> shell = std::make_unique<ShellState>();
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::unique_ptr<FitState> fit = std::make_unique<FitState>();
    std::unique_ptr<Raster> raster = std::make_unique<Raster>();
    ScriptedDevice device;
    PlotSession session{*shell, *sweep, *fit, device, *raster};

    PlotRig() {
        fillSweep(*sweep);
        shell->load.measurementPath = "/data/field/probe.s1p";
        shell->load.loadOrigin = LoadOrigin::FreshKeepingProbe;  // the panel's first load
    }
    // Opens as from the panel without running the loop.
    void open() { ASSERT_TRUE(openPlotDevice(session, 0, 0, true)); }
    void key(char c) { handlePlotKey(session, plainKey(c)); }
    void extended(int code) { handlePlotKey(session, extendedCode(code)); }
    const std::uint8_t* shown() const { return raster->pages[raster->shownPage]; }
    int count(int entry) const {
        int n = 0;
        for (int i = 0; i < raster->width * raster->height; ++i) n += shown()[i] == entry;
        return n;
    }
};

inline std::uint64_t pageHash(const Raster& raster, const std::uint8_t* page) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (int i = 0; i < raster.width * raster.height; ++i)
        hash = (hash ^ page[i]) * 1099511628211ull;
    return hash;
}

inline std::string picturePath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(VOK_BINARY_DIR) / "test-pictures";
    std::filesystem::create_directories(dir);
    return (dir / (name + ".png")).string();
}

// Compares a page with an expected picture; on a difference both are written
// as PNG files beside the build so that the failure can be looked at.
inline void expectSamePicture(const Raster& raster, int page, const Raster& expected,
                              int expectedPage, const std::string& name) {
    const bool same =
        raster.width == expected.width && raster.height == expected.height &&
        pageHash(raster, raster.pages[page]) == pageHash(expected, expected.pages[expectedPage]);
    if (!same) {
        writePng(raster, page, picturePath(name + "-actual"));
        writePng(expected, expectedPage, picturePath(name + "-expected"));
    }
    EXPECT_TRUE(same) << "pictures differ; see " << picturePath(name + "-actual");
}

// A scratch directory for measurement files, removed with the object.
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const auto file = path / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }
};
