#include "input/dimensions_line.h"

#include <cstdint>

#include "input/line_text.h"
#include "model/complex.h"

namespace vok {

bool isDimensionsLine(const std::string& line) {
    return line.size() >= 11 && line[0] == '!' && line.compare(1, 10, "Dimensions") == 0;
}

void applyDimensionsLine(std::string& line, ProbeGeometry& geometry) {
    const bool metric = line.find("mm") != std::string::npos;
    const double scale = metric ? 0.001 : 0.0254;
    geometry.metricUnits = metric ? 255 : 0;

    line.replace(0, line.size() < 11 ? line.size() : 11, line.size() < 11 ? line.size() : 11, ' ');
    geometry.buriedLength = static_cast<float>(takeNumber(line) * scale);
    geometry.exposedLength = static_cast<float>(takeNumber(line) * scale);
    geometry.rodSpacing = static_cast<float>(takeNumber(line) * scale);
    geometry.rodDiameter = static_cast<float>(takeNumber(line) * scale);

    // Positions of the markers behind the fourth number; npos when absent.
    const std::size_t d = line.find('d');
    const std::size_t s = line.find('s');
    const double value = takeNumber(line);
    if (d == s) {
        geometry.conductorKind = wireByGauge;
        geometry.conductorSize = static_cast<float>(wireDiameterForGauge(value));
    } else {
        geometry.conductorSize = static_cast<float>(value * scale);
        // npos stands for "absent", which counts as farther left than any position.
        const bool diameter = s == std::string::npos || (d != std::string::npos && d > s);
        geometry.conductorKind = diameter ? wireByDiameter : strapByWidth;
        if (!diameter) geometry.strapThickness = static_cast<float>(takeNumber(line) * scale);
    }
    geometry.shuntCapacitance = static_cast<float>(takeNumber(line));
    geometry.cmGainStep =
        static_cast<std::int8_t>(static_cast<std::uint8_t>(roundToInt(takeNumber(line)) & 0xFF));
    geometry.cmPhaseStep =
        static_cast<std::int8_t>(static_cast<std::uint8_t>(roundToInt(takeNumber(line)) & 0xFF));
}

}  // namespace vok
