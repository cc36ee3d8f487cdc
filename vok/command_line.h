// What vok and vok-panel answer before anything else.
#pragma once

namespace vok {

// Prints the usage text for --help or the version for --version, wherever on
// the command line it stands, and returns true; false when neither is there.
bool answerInformationRequest(int argc, const char* const* argv);

}  // namespace vok
