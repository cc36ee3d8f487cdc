// Report sizes on the command line, apart from the figure's layout: the
// static vok reads them before it hands a report picture to vok-panel, and
// links no more of the figure than this.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "common/printable_name.h"
#include "plot/report_figure.h"

namespace vok {

// Splits the text at its first 'x'. Each part must be one to six ASCII digits and lie within the
// format's limits. For a PNG these are the point limits times 200/72, rounded: 288 × 216 points
// gives 800 × 600 pixels, and 1440 × 1440 gives 4000 × 4000. `width` and `height` are written only
// when both parts pass.
bool readReportSize(std::string_view text, ReportFormat format, double& width, double& height,
                    std::string& error) {
    const bool pixels = format == ReportFormat::Png;
    const double scale = pixels ? reportPixelsPerPoint : 1;
    const long least[2] = {std::lround(reportMinWidth * scale),
                           std::lround(reportMinHeight * scale)};
    const long most[2] = {std::lround(reportMaxWidth * scale),
                          std::lround(reportMaxHeight * scale)};
    long size[2] = {0, 0};
    const std::size_t x = text.find('x');
    bool ok = x != std::string_view::npos;
    for (int k = 0; ok && k < 2; ++k) {
        const std::string_view part = k == 0 ? text.substr(0, x) : text.substr(x + 1);
        // The digit check rejects signs, blanks and a second 'x'. The six-digit cap keeps the
        // value well inside a long, so from_chars cannot overflow here.
        ok = !part.empty() && part.size() <= 6 &&
             std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (ok) std::from_chars(part.data(), part.data() + part.size(), size[k]);
        // Index 0 is checked against the width limits and index 1 against the height limits.
        ok = ok && size[k] >= least[k] && size[k] <= most[k];
    }
    if (!ok) {
        // For an SVG this reads "--size takes 288x216 up to 1440x1440 points for an SVG report
        // picture, not '…'". The rejected text goes through printableName.
        error = std::string("--size takes ") + std::to_string(least[0]) + "x" +
                std::to_string(least[1]) + " up to " + std::to_string(most[0]) + "x" +
                std::to_string(most[1]) + (pixels ? " pixels" : " points") + " for a" +
                (format == ReportFormat::Png   ? " PNG"
                 : format == ReportFormat::Svg ? "n SVG"
                                               : " PDF") +
                " report picture, not '" + printableName(std::string(text)) + "'";
        return false;
    }
    width = static_cast<double>(size[0]);
    height = static_cast<double>(size[1]);
    return true;
}

void defaultReportSize(ReportFormat format, double& width, double& height) {
    if (format == ReportFormat::Png) {
        width = reportDefaultPngWidth;
        height = reportDefaultPngHeight;
    } else {
        width = reportDefaultWidth;
        height = reportDefaultHeight;
    }
}

}  // namespace vok
