// The probe dimensions line of a measurement file:
//   !Dimensions buried exposed spacing diameter conductor [thickness] capacitance gain phase [mm]
//   [d|s]
// Lengths in inches, or millimetres with "mm"; the conductor is a wire gauge
// unless a "d" (wire diameter) or "s" (strap width, then thickness) follows the
// fourth number, the rightmost of the two deciding.
#pragma once

#include <string>

#include "model/probe_geometry.h"

namespace vok {

// True for a comment line whose characters 2 ... 11 are "Dimensions".
bool isDimensionsLine(const std::string& line);

// Fills the probe description from a cleaned dimensions line; consumes the
// line's numbers. strapThickness is written for straps only.
void applyDimensionsLine(std::string& line, ProbeGeometry& geometry);

}  // namespace vok
