// `vok --sweep DEVICE [--start F] [--stop F] [--points N] [--timeout S]
//  [--uncalibrated] [--record FILE] MEASUREMENT [RESULTS]`: the sweep taken
// from the instrument and saved as MEASUREMENT, then converted into RESULTS as
// `vok MEASUREMENT RESULTS` converts it, or (without RESULTS) shown in the
// panel, where F5 sweeps again.
#pragma once

#include <string>

#include "vok/instrument_sweep.h"

namespace vok {

// The exit code of a command line that is not understood.
inline constexpr int sweepUsageExitCode = 2;

// True when the command line is a sweep (its first argument is --sweep).
bool isSweepCommand(int argc, const char* const* argv);

// Reads the arguments of a sweep command line; false with a one-line `error`
// (without "vok: ") when one is missing, unknown or not a number. Options may
// stand anywhere after DEVICE; "--" ends them.
bool parseSweepCommand(int argc, const char* const* argv, SweepSettings& settings,
                       std::string& error);

// What runSweepBatch returns when the command line has no RESULTS: the panel
// takes the sweep (vok becomes vok-panel for it).
inline constexpr int sweepNeedsPanel = -1;

// `vok --sweep ... MEASUREMENT RESULTS`: the sweep, saved, then converted.
// Returns the exit code (2: the command line is not understood; 1: the sweep
// failed, with one line on standard error); sweepNeedsPanel without RESULTS.
// Ctrl+C restores the instrument while it still answers and ends the program
// by the signal.
int runSweepBatch(int argc, const char* const* argv);

// The first sweep of a panel started with --sweep, before the panel opens:
// true once the file is saved (its notes on standard error), false after one
// line on standard error.
bool runFirstSweep(const SweepSettings& settings, SweepOutcome& outcome);

}  // namespace vok
