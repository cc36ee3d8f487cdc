#include "input/dimensions_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/printable_name.h"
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

namespace {

// A plain decimal as a dimensions line holds one: sign, digits with an
// optional point, an optional exponent with "e". The exponent letter "d" that
// the file's reader also takes is left out, as "d" is a marker here.
bool isPlainNumber(std::string_view token) {
    std::size_t at = 0;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    std::size_t digits = 0;
    const auto skipDigits = [&] {
        std::size_t run = 0;
        while (at < token.size() && token[at] >= '0' && token[at] <= '9') ++at, ++run;
        return run;
    };
    digits += skipDigits();
    if (at < token.size() && token[at] == '.') {
        ++at;
        digits += skipDigits();
    }
    if (digits == 0) return false;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
        if (skipDigits() == 0) return false;
    }
    return at == token.size();
}

bool failDimensions(std::string& error, const std::string& reason) {
    error = reason + "; --dimensions takes \"" + dimensionsTextForm + "\"";
    return false;
}

std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", value);
    return text;
}

}  // namespace

bool readDimensionsText(std::string_view text, ProbeGeometry& geometry, std::string& error) {
    std::vector<std::string_view> numbers;
    bool millimetres = false;
    char conductor = 0;  // 'd', 's' or none
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        const std::string_view token = text.substr(at, end - at);
        at = end;
        const bool marker = token == "mm" || token == "d" || token == "s";
        if (!marker) {
            if (!isPlainNumber(token))
                return failDimensions(error, "'" + printableName(token) + "' is not a number");
            if (millimetres || conductor != 0)
                return failDimensions(error, "the numbers come before mm, d and s");
            numbers.push_back(token);
        } else if (token == "mm") {
            if (millimetres) return failDimensions(error, "mm stands twice");
            millimetres = true;
        } else {
            if (conductor != 0) return failDimensions(error, "give d or s once");
            conductor = token[0];
        }
    }
    // Buried, exposed, spacing, diameter, the conductor (a strap: width and
    // thickness), then up to three more: capacitance, gain and phase trims.
    const std::size_t fewest = conductor == 's' ? 6 : 5;
    if (numbers.size() < fewest || numbers.size() > fewest + 3) {
        return failDimensions(error, std::to_string(numbers.size()) + " numbers where " +
                                         std::to_string(fewest) + " to " +
                                         std::to_string(fewest + 3) + " belong");
    }
    // A file's line takes any number; typed on a command line, one beyond a
    // float or a trim beyond its byte (which the file's line wraps round) is
    // a slip.
    const std::size_t firstTrim = fewest + 1;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string_view token = numbers[i];
        const std::string_view digits = token[0] == '+' ? token.substr(1) : token;
        double value = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (read.ec != std::errc() || !std::isfinite(static_cast<float>(value)))
            return failDimensions(error, "'" + std::string(token) + "' is out of range");
        if (i >= firstTrim && !(value > -128.5 && value < 127.5)) {
            return failDimensions(
                error, "the trim '" + std::string(token) + "' is not within -128 to 127");
        }
    }
    // The same line a file would hold, read by the file's own reader.
    std::string line = "!Dimensions";
    for (const std::string_view number : numbers) line.append(" ").append(number);
    if (millimetres) line += " mm";
    if (conductor != 0) line.append(" ").append(1, conductor);
    geometry = ProbeGeometry{};
    applyDimensionsLine(line, geometry);
    if (!std::isfinite(geometry.conductorSize))
        return failDimensions(error,
                              "the wire gauge '" + std::string(numbers[4]) + "' is out of range");
    return true;
}

namespace {

// The shortest "%g" text from five significant digits on for which `readsBack`
// holds; seventeen digits always read back as the double itself.
template <typename ReadsBack>
std::string shortestNumber(double value, const ReadsBack& readsBack) {
    char text[40];
    for (int digits = 5; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        std::string line = text;
        if (readsBack(takeNumber(line))) return text;
    }
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string probeLineText(const ProbeGeometry& geometry, bool exact) {
    const bool metric = geometry.metricUnits != 0;
    const double scale = metric ? 0.001 : 0.0254;
    // As applyDimensionsLine reads them back: the number times the scale, in single precision.
    auto length = [&](float metres) {
        if (!exact) return shortNumber(metres / scale);
        return shortestNumber(metres / scale, [&](double number) {
            return static_cast<float>(number * scale) == metres;
        });
    };
    std::string line = "!Dimensions " + length(geometry.buriedLength) + " " +
                       length(geometry.exposedLength) + " " + length(geometry.rodSpacing) + " " +
                       length(geometry.rodDiameter) + " ";
    const char* marker = "";
    if (geometry.conductorKind == wireByGauge) {
        const double gauge = wireGaugeForDiameter(geometry.conductorSize);
        if (exact) {
            line += shortestNumber(gauge, [&](double number) {
                return static_cast<float>(wireDiameterForGauge(number)) == geometry.conductorSize;
            });
        } else {
            // The gauge comes back from the single-precision diameter a hair off.
            const double rounded = std::round(gauge * 1000) / 1000;
            line += shortNumber(rounded == 0 ? 0 : rounded);
        }
    } else if (isWire(geometry.conductorKind)) {
        line += length(geometry.conductorSize);
        marker = " d";
    } else {
        line += length(geometry.conductorSize) + " " + length(geometry.strapThickness);
        marker = " s";
    }
    const std::string capacitance =
        exact ? shortestNumber(geometry.shuntCapacitance,
                               [&](double number) {
                                   return static_cast<float>(number) == geometry.shuntCapacitance;
                               })
              : shortNumber(geometry.shuntCapacitance);
    line += " " + capacitance + " " + std::to_string(int{geometry.cmGainStep}) + " " +
            std::to_string(int{geometry.cmPhaseStep});
    if (metric) line += " mm";
    return line + marker;
}

}  // namespace

std::string dimensionsLineText(const ProbeGeometry& geometry) {
    return probeLineText(geometry, false);
}

std::string exactDimensionsLineText(const ProbeGeometry& geometry) {
    return probeLineText(geometry, true);
}

}  // namespace vok
