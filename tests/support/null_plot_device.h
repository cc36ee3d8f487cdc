// A plot window that shows nothing and is never touched: it opens at once,
// presents nowhere, and has no key or mouse to report. For tests and fuzz
// targets that drive the plot window's handlers themselves. Header only, so
// that the fuzz targets (built without the tests) use it as well.
#pragma once

#include <cstdint>
#include <string_view>

#include "plot/plot_device.h"

using namespace vok;

class NullPlotDevice : public PlotDevice {
  public:
    bool open(int, int, std::int32_t) override { return true; }
    void close() override {}
    void present(const Raster&) override {}
    void setTitle(std::string_view) override {}
    PlotKey pollKey() override { return {}; }
    void discardKeys() override {}
    PlotMouse readMouse() override { return {}; }
    std::int32_t position() override { return 0; }
};
