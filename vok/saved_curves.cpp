// The saved curves' rules: which view a snapshot may be recalled on or laid
// under. The S, R and O keys that take, show and overlay it are the plot
// session's; the bitmap on the raster is the plot view's.
#include "vok/saved_curves.h"

namespace vok {

namespace {

constexpr int screenModeBits(int plotCode) {
    return (plotCode >> 6) & 0x1F;
}
constexpr int plotKindBits(int plotCode) {
    return plotCode & 0x1C;
}
constexpr int scatteringKindAbove = 8;

}  // namespace

bool canRecallSnapshot(int plotCode, int savedPlotCode) {
    if (screenModeBits(plotCode) != screenModeBits(savedPlotCode)) return false;
    return plotCode == savedPlotCode || (plotKindBits(plotCode) > scatteringKindAbove &&
                                         plotKindBits(savedPlotCode) > scatteringKindAbove);
}

bool canOverlaySnapshot(int plotCode, int savedPlotCode) {
    return plotCode == savedPlotCode;
}

}  // namespace vok
