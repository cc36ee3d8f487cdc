// The probe dimensions line of a measurement file:
//   !Dimensions buried exposed spacing diameter conductor [thickness] capacitance gain phase [mm]
//   [d|s]
// Lengths in inches, or millimetres with "mm"; the conductor is a wire gauge
// unless a "d" (wire diameter) or "s" (strap width, then thickness) follows the
// fourth number, the rightmost of the two deciding.
#pragma once

#include <string>
#include <string_view>

#include "model/probe_geometry.h"

namespace vok {

// True for a comment line whose characters 2 ... 11 are "Dimensions".
bool isDimensionsLine(const std::string& line);

// Fills the probe description from a cleaned dimensions line; consumes the
// line's numbers. strapThickness is written for straps only.
void applyDimensionsLine(std::string& line, ProbeGeometry& geometry);

// The body of a dimensions line as a command line gives it ("300 20 80 10 2 0
// 0 0 mm d"), read strictly: the numbers first (plain decimals: the four rod
// values, the conductor, for a strap also its thickness, then optionally the
// capacitance and the two trims), then the markers "mm" and "d" or "s", each
// at most once. Fills `geometry` from zero exactly as the same line in a file
// would; false with a one-line `error` saying what is wrong.
bool readDimensionsText(std::string_view text, ProbeGeometry& geometry, std::string& error);

// What readDimensionsText takes, for messages and help texts.
inline constexpr char dimensionsTextForm[] =
    "BURIED EXPOSED SPACING DIAMETER WIRE [CAPACITANCE GAIN PHASE] [mm] [d|s]";

// The dimensions line that describes the probe ("!Dimensions 300 20 80 10 2 0
// 0 0 mm d"), in its own units, the lengths to five significant digits: what a
// picture's caption names and a measurement file may carry.
std::string dimensionsLineText(const ProbeGeometry& geometry);

// The same line with every number the shortest that reads back as the probe's
// own value: the probe a saved sweep carries, which converts the file later
// exactly as it was converted when it was taken.
std::string exactDimensionsLineText(const ProbeGeometry& geometry);

}  // namespace vok
