#include "vok/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/usage_text.h"

namespace vok {

bool answerInformationRequest(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(vokUsageText, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vok %s\n", VOK_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace vok
