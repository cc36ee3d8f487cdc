// The saved curves: S takes a snapshot of the window with the axes it was drawn
// on, R shows the snapshot alone, O draws the current curves over it on the same
// axes. The snapshot lives in the shell's state and goes into the settings file.
#include "vok/saved_curves.h"

#include "plot/raster.h"
#include "vok/plot_window.h"

namespace {

constexpr int screenModeBits(int plotCode) {
    return (plotCode >> 6) & 0x1F;
}
constexpr int plotKindBits(int plotCode) {
    return plotCode & 0x1C;
}
constexpr int scatteringKindAbove = 8;

// Puts the saved bitmap on the drawing page; false when it does not fit the
// window (a settings file from elsewhere).
bool copySnapshot(PlotSession& session) {
    const SavedCurves& saved = session.shell.saved;
    return copyBackBitmap(session.raster, saved.savedImage, saved.savedImageSize);
}

}  // namespace

bool canRecallSnapshot(int plotCode, int savedPlotCode) {
    if (screenModeBits(plotCode) != screenModeBits(savedPlotCode)) return false;
    return plotCode == savedPlotCode || (plotKindBits(plotCode) > scatteringKindAbove &&
                                         plotKindBits(savedPlotCode) > scatteringKindAbove);
}

bool canOverlaySnapshot(int plotCode, int savedPlotCode) {
    return plotCode == savedPlotCode;
}

void saveCurves(PlotSession& session) {
    SavedCurves& saved = session.shell.saved;
    const PlotView& view = session.shell.view;
    const Sweep& sweep = session.sweep;
    Raster& raster = session.raster;
    // The capture takes the page on screen: what the user sees is what is kept.
    const int size = captureWindow(raster, raster.shownPage, saved.savedImage, savedImageCapacity);
    if (size == 0) return;
    setPaletteEntry(raster, fileNameEntry, dimmedNameColour);  // the sign that it was saved

    saved.savedValueLow = view.axes.rangeLow;
    saved.savedValueHigh = view.axes.rangeHigh;
    const bool hasData = sweep.lastIndex >= 0;
    saved.savedStartFrequency = hasData ? static_cast<float>(sweep.frequency[view.spanStart]) : 0;
    saved.savedEndFrequency = hasData ? static_cast<float>(sweep.frequency[view.spanEnd]) : 0;
    saved.savedPlotCode = view.plotCode;
    saved.savedFileName = view.displayName;
    saved.savedTitle = view.windowTitle;
    saved.savedImageSize = size;
    saved.overlayState = 1;
    session.device.present(raster);
}

void recallCurves(PlotSession& session) {
    SavedCurves& saved = session.shell.saved;
    if (saved.overlayState == 3) {  // leave the recalled snapshot
        saved.overlayState = 1;
        redrawPlot(session, false);
        return;
    }
    if (saved.overlayState != 1 ||
        !canRecallSnapshot(session.shell.view.plotCode, saved.savedPlotCode))
        return;
    if (!copySnapshot(session)) return;
    Raster& raster = session.raster;
    session.device.setTitle(saved.savedTitle);
    setPaletteEntry(raster, fileNameEntry, dimmedNameColour);
    saved.overlayState = 3;
    flipPages(raster);
    session.device.present(raster);
}

void overlayCurves(PlotSession& session) {
    SavedCurves& saved = session.shell.saved;
    const PlotView& view = session.shell.view;
    if (saved.overlayState == 2) {  // leave the overlay
        saved.overlayState = 1;
        redrawPlot(session, false);
        return;
    }
    if (saved.overlayState != 1 || !canOverlaySnapshot(view.plotCode, saved.savedPlotCode)) return;
    if (!copySnapshot(session)) return;
    Raster& raster = session.raster;
    if (saved.savedFileName != view.displayName) {
        // The current file's name goes one line below the saved one, right-aligned like it.
        const PlotLayout layout = plotLayoutFor(view.screenMode);
        const std::string drawnName = glyphText(view.displayName);
        const float x = layout.nameRight - static_cast<float>(drawnName.size()) * layout.charWidth;
        drawText(raster, x, layout.secondNameY, drawnName, labelTextEntry);
    }
    setPaletteEntry(raster, fileNameEntry, dimmedNameColour);
    saved.overlayState = 2;
    redrawPlot(session, false);
}
