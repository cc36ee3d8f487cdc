// vok: soil permittivity and conductivity from the impedance measured on a
// two-rod probe. Two arguments convert a measurement file into a results file.
#include <cstdio>
#include <cstring>
#include <string>

#include "vok/batch.h"
#include "vok/startup.h"

namespace {

const char* const helpText =
    "Usage: vok [MEASUREMENT [RESULTS]]\n"
    "\n"
    "Fits soil permittivity and conductivity to the impedance measured on a\n"
    "two-rod probe at every frequency of a measurement file (Touchstone .s1p/.s2p\n"
    "or an impedance table).\n"
    "\n"
    "  vok MEASUREMENT RESULTS   write one line per frequency to RESULTS:\n"
    "                            MHz,permittivity,conductivity (mS/m)\n"
    "  vok [MEASUREMENT]         interactive panel\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "Exit code 0 when the results were written, 1 when the conversion failed.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(helpText, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vok %s\n", VOK_VERSION);
            return 0;
        }
    }
    if (argc == 3) return runBatch(argv[1], argv[2]);
    // No argument, one, or three and more: the panel, on the first argument if any.
    return runInteractive(argc >= 2 ? argv[1] : nullptr);
}
