#include "zav/job_picture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "common/file_name.h"
#include "common/printable_name.h"
#include "input/sweep.h"
#include "platform/picture_file.h"
#include "plot/axes.h"
#include "plot/curves.h"

namespace zav {

using namespace vok;

namespace {

// The plot window's picture of plot 1 in its 800 x 600 mode, and its colours.
constexpr int screenMode = 19;
constexpr int plotRight = 631;  // right end of the plot area, logical units
constexpr std::uint32_t permittivityColour = 0x3F3300, conductivityColour = 0x3400;
constexpr std::uint32_t fineGridColour = 0x0C0C0C, zeroLineColour = 0x202020;
constexpr std::uint32_t nameColour = 0x2C2C2C;
constexpr int fineGridEntry = 5, zeroLineEntry = 15, nameEntry = 6, textEntry = 7;
// The bars take entries the curves leave free.
constexpr int permittivityBarEntry = 13, conductivityBarEntry = 14;
constexpr int nameY = 464;       // logical y of the top of the name line
constexpr int capHalfWidth = 2;  // logical units each side of a bar's ends

// A row with a count has its minimum and maximum; its averages only when the
// weights of its measurements do not sum to 0.
bool holdsAverages(const FrequencyRow& row) {
    return std::isfinite(averagePermittivity(row)) && std::isfinite(averageConductivity(row));
}

void drawBar(Raster& raster, double x, double y0, double y1, int entry) {
    drawLine(raster, x, y0, x, y1, entry);
    drawLine(raster, x - capHalfWidth, y0, x + capHalfWidth, y0, entry);
    drawLine(raster, x - capHalfWidth, y1, x + capHalfWidth, y1, entry);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "zav: %s\n", message.c_str());
    return 1;
}

}  // namespace

bool drawJobPicture(const std::vector<FrequencyRow>& rows, const std::string& name,
                    Raster& raster) {
    std::vector<FrequencyRow> shown;
    for (const FrequencyRow& row : rows)
        if (row.count > 0) shown.push_back(row);
    if (shown.empty()) return false;
    std::stable_sort(shown.begin(), shown.end(), [](const FrequencyRow& a, const FrequencyRow& b) {
        return a.frequency < b.frequency;
    });
    const int count = static_cast<int>(shown.size());

    // The averages as the two columns of a sweep, from index 1 on: the right
    // curve's name needs a negative (so non-zero) index. A frequency without
    // averages has its bar and no point on the curves.
    const SweepPointer sweep = newSweep();
    if (sweep == nullptr) return false;
    ValueTracker tracker;
    int averaged = 0;
    for (const FrequencyRow& row : shown) {
        if (holdsAverages(row)) {
            ++averaged;
            sweep->frequency[averaged] = row.frequency;
            sweep->permittivity[averaged] = averagePermittivity(row);
            sweep->conductivity[averaged] = averageConductivity(row);
        }
        // The value axis covers the bars as well as the averages.
        tracker.leftMin = std::min(tracker.leftMin, row.minPermittivity);
        tracker.leftMax = std::max(tracker.leftMax, row.maxPermittivity);
        tracker.rightMin = std::min(tracker.rightMin, row.minConductivity);
        tracker.rightMax = std::max(tracker.rightMax, row.maxConductivity);
    }
    sweep->lastIndex = averaged;

    PlotFrame frame;
    frame.layout = plotLayoutFor(screenMode);
    frame.spanStart = 1;
    frame.spanEnd = averaged;
    frame.gridMode = 2;
    openRaster(raster, frame.layout.width, frame.layout.height);
    raster.drawPage = 0;
    raster.shownPage = 1;
    setPaletteEntry(raster, fineGridEntry, fineGridColour);
    setPaletteEntry(raster, zeroLineEntry, zeroLineColour);
    setPaletteEntry(raster, nameEntry, nameColour);
    setPaletteEntry(raster, permittivityBarEntry, halfColour(permittivityColour));
    setPaletteEntry(raster, conductivityBarEntry, halfColour(conductivityColour));

    // The frequency axis as the window makes it; one frequency stands in the
    // middle of an axis 2 MHz wide.
    float low = shown.front().frequency, high = shown.back().frequency;
    if (low == high && std::floor(low) == low) {
        low -= 1;
        high += 1;
    }
    const AxisScale frequencyAxis = scaleAxis(low, high, 12);
    AxisState axes;
    axes.freqStep = frequencyAxis.step;
    axes.freqLow = frequencyAxis.low;
    axes.freqHigh = frequencyAxis.high;
    axes.freqSpan = frequencyAxis.span;
    axes.xScale =
        static_cast<float>(plotRight - frame.layout.plotLeft) / static_cast<float>(axes.freqSpan);
    drawAxes(frame, sweep->permittivity, sweep->conductivity, tracker, axes, raster);

    for (int i = 0; i < count; ++i) {
        const FrequencyRow& row = shown[i];
        const double x =
            (row.frequency - static_cast<float>(axes.freqLow)) * static_cast<double>(axes.xScale) +
            frame.layout.plotLeft;
        auto y = [&](float value) {
            return (value - static_cast<float>(axes.valueLow)) * static_cast<double>(axes.yScale) +
                   frame.layout.plotBottom;
        };
        drawBar(raster, x, y(row.minPermittivity), y(row.maxPermittivity), permittivityBarEntry);
        drawBar(raster, x, y(row.minConductivity), y(row.maxConductivity), conductivityBarEntry);
    }
    if (averaged > 0) {
        const int rightLabel = std::max(1, (averaged + 2) / 2);
        drawCurve(frame, axes, *sweep, sweep->permittivity, permittivityColour, 1, "Permittivity",
                  raster);
        drawCurve(frame, axes, *sweep, sweep->conductivity, conductivityColour, -rightLabel,
                  "Conductivity", raster);
    }

    // The job's name at the top right, as the window writes the file name,
    // and what the picture shows to its left.
    const PlotLayout& layout = frame.layout;
    const float nameX =
        static_cast<float>(layout.nameRight) - static_cast<float>(name.size()) * layout.charWidth;
    drawText(raster, nameX, nameY, name, nameEntry);
    const std::string_view legend = "weighted average; bars: minimum to maximum";
    drawText(raster, nameX - static_cast<float>(legend.size() + 3) * layout.charWidth, nameY,
             legend, textEntry);
    flipPages(raster);
    return true;
}

int writeJobPicture(const std::vector<FrequencyRow>& rows, const std::string& jobPath,
                    const std::string& picturePath) {
    if (rows.empty())
        return fail("the job file '" + printableName(jobPath) + "' lists no frequency");
    auto raster = std::make_unique<Raster>();
    if (!drawJobPicture(rows, std::string(fileNamePart(jobPath)), *raster))
        return fail("no measurement of '" + printableName(jobPath) +
                    "' gave a value at its frequencies");
    std::string error;
    if (!savePictureFile(*raster, raster->shownPage, picturePath, error)) return fail(error);
    return 0;
}

}  // namespace zav
