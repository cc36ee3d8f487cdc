// Reading a measurement file (Touchstone or impedance table, with its optional
// companion ".cm" file) into Sweep, fitting every point on the way.
#pragma once

#include <string>

#include "input/sweep.h"
#include "model/fit.h"
#include "model/probe_geometry.h"

// The shell values that a load reads and changes. Embedded in the shell's state
// so that the reader never needs the shell itself.
struct LoadSettings {
    std::string measurementPath;  // as given, absolute or relative
    std::string companionPath;    // set by the load when it looks for one
    int loadOrigin = -1;  // -1 fresh (take a dimensions line), -2 fresh (keep geometry),
                          // 0 reload, > 0 reload after a common-mode switch
    int cmMode = 0;       // 0 none; -1/+1 companion on/off; -2/+2 two-port full/transmission
    int componentMode = 0;  // 0 real/imaginary, 1 magnitude/phase, 2 magnitude/unwrapped
    ProbeGeometry geometry;
};

// Re-reads the whole file and refits every point. Leaves sweep.lastIndex at -1
// when nothing could be loaded; reports nothing else.
void loadMeasurement(LoadSettings& load, Sweep& sweep, FitState& fit);
