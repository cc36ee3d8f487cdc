// vok: soil permittivity and conductivity from the impedance measured on a
// two-rod probe. Two names convert a measurement file into a results file
// (--csv: into CSV), --png, --svg and --pdf draw a plot into a picture file,
// --nec writes NEC ground cards; any other command line opens the panel.
//
// This program is the batch converter alone, kept small so that it starts
// fast: zav runs it once per measurement, and a conversion takes some tens of
// milliseconds of which starting the process is a good part. The panel and the
// plot window (ncurses, SDL2) live in vok-panel beside it, which this program
// becomes for the panel's command lines. --png draws with the plot window's
// code but needs neither: that code uses no streams, so linking it here costs
// a conversion nothing at start-up. Report pictures (cairo, a shared library
// that a static program cannot load) are vok-panel's too.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/printable_name.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/standard_output.h"
#include "vok/command_line.h"

using namespace vok;

namespace {

int runCommandLine(int argc, char** argv) {
    VokCommand command;
    if (const std::optional<int> answered = answerCommandLine(argc, argv, command))
        return *answered;
    // A report picture and a sweep shown in the panel are vok-panel's.
    if (!runsInPanelProgram(command)) return runConversionCommand(command, nullptr);

    // vok-panel reads the same command line again.
    const std::string panel = panelProgramPath();
    const int error = replaceProcess(panel, argc, argv);
    std::fprintf(stderr, "vok: cannot start the panel program '%s': %s\n",
                 printableName(panel).c_str(), std::strerror(error));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    return finishStandardOutput("vok", runCommandLine(argc, argv));
}
