// The results of a load as CSV (RFC 4180): one header row, then one row per
// point with every quantity the fit gives, "." decimals and LF line ends, for
// spreadsheets, notebooks and scripts. Floats carry nine significant digits
// and the frequency the shortest text of its double, so that every value
// reads back exactly; the skin depth is always in metres.
#pragma once

#include <string>

#include "input/sweep.h"

inline constexpr char csvHeader[] =
    "frequency_mhz,permittivity,conductivity_ms_per_m,loss_tangent,skin_depth_m,"
    "beyond_quarter_wave,fit_residual\n";

// Appends the header and the rows of points 0 ... lastIndex. metricUnits says
// whether the sweep's skin depths are in metres (else feet).
void appendCsv(const Sweep& sweep, bool metricUnits, std::string& out);
