// Report pictures of a measurement (`vok --png ... --style report`, `--svg`,
// `--pdf`), drawn by cairo: linked into vok-panel only, since the static vok
// cannot load a shared library.
#include <memory>

#include "common/file_name.h"
#include "input/measurement_reader.h"
#include "input/sweep.h"
#include "model/fit.h"
#include "platform/report_file.h"
#include "vok/picture_export.h"
#include "vok/report_view.h"
#include "vok/shell_state.h"

namespace vok {

int runReportExport(const PictureRequest& request, const std::string& settingsPath) {
    const PictureShellPointer shell = newPictureShellState();
    if (shell == nullptr) return failPicture("not enough memory for the settings");
    auto fit = std::make_unique<FitState>();
    const SweepPointer sweep = newSweep();
    if (sweep == nullptr) return failPicture("not enough memory for a sweep");
    if (loadPictureMeasurement(request, settingsPath, *shell, *sweep, *fit) != 0) return 1;

    const ReportFigure figure =
        reportFigureFor(shell->load, *sweep, request.plotIndex, request.frequencyScale);
    std::string error;
    if (!saveReportPicture(figure, request.format, request.width, request.height,
                           std::string(fileNamePart(request.measurementPath)), request.picturePath,
                           error))
        return failPicture(error);
    return 0;
}

}  // namespace vok
