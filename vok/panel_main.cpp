// vok-panel: the interactive vok (the panel and the plot window), which vok
// becomes for the panel's command lines (a sweep shown in the panel among
// them) and for report pictures, which need cairo. Run directly, it takes the
// same command lines as vok.
#include "platform/standard_output.h"
#include "vok/command_line.h"
#include "vok/picture_export.h"
#include "vok/startup.h"

using namespace vok;

int main(int argc, char** argv) {
    VokCommand command;
    if (const std::optional<int> answered = answerCommandLine(argc, argv, command))
        return finishStandardOutput("vok", *answered);
    // A sweep without RESULTS: the panel on it, which takes the first sweep.
    if (command.form == VokForm::Sweep && command.sweep.results.empty())
        return runInteractive(nullptr, &command.sweep);
    if (command.form != VokForm::Panel)
        return finishStandardOutput("vok", runConversionCommand(command, runReportExport));
    // No name, one, or three and more: the panel, on the first name if any.
    return runInteractive(command.names.empty() ? nullptr : command.names[0].c_str());
}
