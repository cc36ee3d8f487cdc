// Start-up of interactive mode: the settings file, the terminal, the close
// signals and the panel's loop.
#pragma once

#include "vok/instrument_sweep.h"

namespace vok {

// Runs interactive mode. `measurementArgument` is the first command-line
// argument, nullptr when none was given. With `sweep` (vok --sweep without
// RESULTS) the instrument is swept first and the panel opens on the saved
// file, F5 sweeping again; a first sweep that fails ends with exit code 1
// and one line. Returns the exit code.
int runInteractive(const char* measurementArgument, const SweepSettings* sweep = nullptr);

}  // namespace vok
