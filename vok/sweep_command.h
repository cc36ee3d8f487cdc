// `vok --sweep DEVICE [--start F] [--stop F] [--points N] [--timeout S]
//  [--uncalibrated] [--record FILE] MEASUREMENT [RESULTS]`: the sweep taken
// from the instrument and saved as MEASUREMENT, then converted into RESULTS as
// `vok MEASUREMENT RESULTS` converts it, or (without RESULTS) shown in the
// panel, where F5 sweeps again.
#pragma once

#include <string>

#include "vok/batch.h"
#include "vok/instrument_sweep.h"

namespace vok {

// `vok --sweep ... MEASUREMENT RESULTS` (the command line is read by
// vok/command_line.*): the sweep, saved, then converted with the probe of
// `source`. Returns the exit code (1: the sweep failed, with one line on
// standard error). Ctrl+C restores the instrument while it still answers and
// ends the program by the signal.
int runSweepBatch(const SweepSettings& settings, const ProbeSource& source);

// The first sweep of a panel started with --sweep, before the panel opens:
// true once the file is saved (its notes on standard error), false after one
// line on standard error.
bool runFirstSweep(const SweepSettings& settings, SweepOutcome& outcome);

}  // namespace vok
