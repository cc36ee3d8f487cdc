// Report figures saved as PNG, SVG or PDF files, drawn by cairo (loaded when
// the first one is drawn, platform/cairo_library.h) in DejaVu Sans, through the
// one figure code of plot/report_figure.h, and saved as every picture is
// (savePictureBytes): never a partial file under the target's name.
#pragma once

#include <string>

#include "plot/report_figure.h"

namespace vok {

// Draws the figure, `width` × `height` pixels for a PNG, points for SVG and
// PDF, and saves it at `path`; `title` names the document (the PDF's title).
// False with one line in `error` (no cairo, a surface cairo cannot make, a
// file that cannot be written); nothing is then left at `path`.
bool saveReportPicture(const ReportFigure& figure, ReportFormat format, double width, double height,
                       const std::string& title, const std::string& path, std::string& error);

// The same picture's bytes without saving them; false with `error` set.
bool drawReportPicture(const ReportFigure& figure, ReportFormat format, double width, double height,
                       const std::string& title, std::string& bytes, std::string& error);

}  // namespace vok
