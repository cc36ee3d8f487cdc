// Start-up of interactive mode: the settings file, the terminal, the close
// signals and the panel's loop.
#pragma once

namespace vok {

// Runs interactive mode. `measurementArgument` is the first command-line
// argument, nullptr when none was given. Returns the exit code.
int runInteractive(const char* measurementArgument);

}  // namespace vok
