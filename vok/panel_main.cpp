// vok-panel: the interactive vok (the panel and the plot window), which vok
// becomes for any command line other than a batch conversion. Run directly, it
// takes the same command lines as vok.
#include <string_view>

#include "platform/standard_output.h"
#include "vok/batch.h"
#include "vok/command_line.h"
#include "vok/picture_export.h"
#include "vok/startup.h"

using namespace vok;

int main(int argc, char** argv) {
    if (answerInformationRequest(argc, argv)) return finishStandardOutput("vok", 0);
    if (argc >= 2 && std::string_view(argv[1]) == "--png")
        return finishStandardOutput("vok", runPictureExport(argc, argv));
    if (argc == 3) return finishStandardOutput("vok", runBatch(argv[1], argv[2]));
    // No argument, one, or three and more: the panel, on the first argument if any.
    return runInteractive(argc >= 2 ? argv[1] : nullptr);
}
