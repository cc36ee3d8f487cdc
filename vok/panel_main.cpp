// vok-panel: the interactive vok (the panel and the plot window), which vok
// becomes for the panel's command lines and for report pictures, which need
// cairo. Run directly, it takes the same
// command lines as vok.
#include "platform/standard_output.h"
#include "vok/command_line.h"
#include "vok/picture_export.h"
#include "vok/startup.h"
#include "vok/sweep_command.h"

using namespace vok;

int main(int argc, char** argv) {
    VokCommand command;
    if (const std::optional<int> answered = answerCommandLine(argc, argv, command))
        return finishStandardOutput("vok", *answered);
    if (command.form != VokForm::Panel)
        return finishStandardOutput("vok", runConversionCommand(command, runReportExport));
    // No name, one, or three and more: the panel, on the first name if any.
    return runInteractive(command.names.empty() ? nullptr : command.names[0].c_str());
}
