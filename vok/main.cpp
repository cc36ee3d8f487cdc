// vok: soil permittivity and conductivity from the impedance measured on a
// two-rod probe. Two arguments convert a measurement file into a results file.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/usage_text.h"
#include "vok/batch.h"
#include "vok/startup.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(vokUsageText, stdout);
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
