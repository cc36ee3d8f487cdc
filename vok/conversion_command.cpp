// The forms of vok's command line that run without the panel (conversions,
// CSV, pictures, NEC cards), shared by vok and vok-panel.
#include "platform/paths.h"
#include "vok/batch.h"
#include "vok/command_line.h"
#include "vok/nec_export.h"
#include "vok/picture_export.h"
#include "vok/sweep_command.h"

namespace vok {

// Indexes names[0], and names[1] for a conversion or a picture, without a size check: the command
// must come from readVokCommand with Run, which checks the count for each form.
int runConversionCommand(const VokCommand& command, ReportExport report) {
    const std::vector<std::string>& names = command.names;
    // Each form below gets the same probe source (the settings file with any --dimensions probe),
    // so a conversion and a sweep resolve the probe alike.
    const ProbeSource source{settingsFilePath(false), command.probe};
    switch (command.form) {
        case VokForm::Convert:
            return runBatch(names[0], names[1], source, command.unfitPath);
        case VokForm::Csv:
            // With no second name the output name passed is "-", e.g. `vok --csv m.s1p` gives
            // runCsv("m.s1p", "-", source).
            return runCsv(names[0], names.size() > 1 ? names[1] : "-", source);
        case VokForm::Png:
        case VokForm::Svg:
        case VokForm::Pdf: {
            PictureRequest request;
            request.measurementPath = names[0];
            request.picturePath = names[1];
            request.plotIndex = command.plotIndex;
            request.screenMode = command.screenMode;
            request.style = command.pictureStyle;
            request.format = command.form == VokForm::Svg   ? ReportFormat::Svg
                             : command.form == VokForm::Pdf ? ReportFormat::Pdf
                                                            : ReportFormat::Png;
            request.width = command.reportWidth;
            request.height = command.reportHeight;
            request.frequencyScale = command.frequencyScale;
            request.probe = command.probe;
            // Window-style pictures are drawn here in both programs; a report style needs the
            // callback, and the static vok passes none, so it fails with a message instead.
            if (request.style == PictureStyle::Window) return runPictureExport(request);
            if (report == nullptr) return failPicture("this vok draws no report pictures");
            return report(request, settingsFilePath(false));
        }
        case VokForm::Nec: {
            NecRequest request;
            request.measurementPath = names[0];
            if (names.size() > 1) request.outputPath = names[1];
            request.frequencies = command.necFrequencies;
            request.ground = command.necGround;
            request.probe = command.probe;
            return runNecExport(request);
        }
        case VokForm::Sweep:
            return runSweepBatch(command.sweep, source);
        // The panel is not run from here; a panel command reaching this function ends with exit
        // code 1.
        case VokForm::Panel:
            break;
    }
    return 1;
}

}  // namespace vok
