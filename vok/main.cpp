// vok: soil permittivity and conductivity from the impedance measured on a
// two-rod probe. Two arguments convert a measurement file into a results file
// (--csv: into CSV), --png draws a plot into a picture file; any other command
// line opens the panel.
//
// This program is the batch converter alone, kept small so that it starts
// fast: zav runs it once per measurement, and a conversion takes some tens of
// milliseconds of which starting the process is a good part. The panel and the
// plot window (ncurses, SDL2) live in vok-panel beside it, which this program
// becomes for every other command line. --png draws with the plot window's
// code but needs neither: that code uses no streams, so linking it here costs
// a conversion nothing at start-up.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/printable_name.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/standard_output.h"
#include "vok/batch.h"
#include "vok/command_line.h"
#include "vok/nec_export.h"
#include "vok/picture_export.h"

using namespace vok;

namespace {

int runCommandLine(int argc, char** argv) {
    if (answerInformationRequest(argc, argv)) return 0;
    if (argc >= 2 && std::strcmp(argv[1], "--csv") == 0) {
        if (argc < 3 || argc > 4) {
            std::fputs("vok: --csv takes a measurement file and an optional CSV file\n", stderr);
            return 1;
        }
        return runCsv(argv[2], argc == 4 ? argv[3] : "-");
    }
    // A picture of the plot window needs no display and no terminal.
    if (argc >= 2 && std::strcmp(argv[1], "--png") == 0) return runPictureExport(argc, argv);
    // NEC ground cards for an antenna model.
    if (argc >= 2 && std::strcmp(argv[1], "--nec") == 0) return runNecExport(argc, argv);
    if (argc == 3) return runBatch(argv[1], argv[2]);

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
