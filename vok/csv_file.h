// The results of a load as CSV (RFC 4180): one header row, then one row per
// point with every quantity the fit gives, "." decimals and LF line ends, for
// spreadsheets, notebooks and scripts. Floats carry nine significant digits,
// so that every value reads back exactly; the frequency is that of the
// results file, whole hertz, in its shortest text in MHz ("1.58", "0.3"), so
// that a lookup of the frequency as typed finds it. The skin depth is always
// in metres.
#pragma once

#include <cstddef>
#include <string>

#include "input/sweep.h"

namespace vok {

inline constexpr char csvHeader[] =
    "frequency_mhz,permittivity,conductivity_ms_per_m,loss_tangent,skin_depth_m,"
    "beyond_quarter_wave,fit_residual\n";

// Longest row: the frequency, six floats of at most 15 characters, commas and LF.
inline constexpr std::size_t csvRowChars = 160;

// Writes the row of point `index` to out (room for csvRowChars) and returns
// its length. metricUnits says whether the sweep's skin depths are in metres
// (else feet).
std::size_t formatCsvRow(const Sweep& sweep, int index, bool metricUnits, char* out);

// Appends the header and the rows of points 0 ... lastIndex.
void appendCsv(const Sweep& sweep, bool metricUnits, std::string& out);

// Writes the header and the rows to an open descriptor in blocks of some tens
// of kilobytes; 0 or the errno of the first failed write.
int writeCsv(int descriptor, const Sweep& sweep, bool metricUnits);

}  // namespace vok
