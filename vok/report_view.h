// The report figure of a plot: the plot window's two curves of a loaded
// measurement over its whole span, with axis titles and units, the points
// where no soil fits drawn hollow, and the file and probe as the caption.
#pragma once

#include "plot/report_figure.h"

namespace vok {

struct LoadSettings;
struct Sweep;

// Plot `plotIndex` (as the window numbers them) of the sweep loaded with `load`.
ReportFigure reportFigureFor(const LoadSettings& load, const Sweep& sweep, int plotIndex,
                             FrequencyScale scale);

}  // namespace vok
