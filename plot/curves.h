// Drawing one column of the measurement as a polyline with its name.
#pragma once

#include <cstdint>
#include <string_view>

#include "input/sweep.h"
#include "plot/axes.h"
#include "plot/raster.h"

namespace vok {

// labelIndex: its sign picks the left (>= 0) or right (< 0) palette pair, its
// magnitude the point beside which the label is written. colour is packed 6-bit.
// With markUnfitted (the fit's own results), the segments to and from a point
// where no soil fits are dotted, in the colour they have otherwise.
void drawCurve(const PlotFrame& frame, const AxisState& axes, const Sweep& sweep,
               const float* column, std::uint32_t colour, int labelIndex, std::string_view label,
               Raster& raster, bool markUnfitted = false);

// Logical units between the dots of a dotted segment.
inline constexpr double dotSpacing = 3;

// Per-component colour arithmetic on packed 6-bit colours.
std::uint32_t halfColour(std::uint32_t colour);
std::uint32_t darkerColour(std::uint32_t colour);

}  // namespace vok
