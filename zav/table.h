// zav's help screen and result table, printed through its console lines.
#pragma once

#include <vector>

#include "zav/averaging.h"
#include "zav/console_lines.h"

namespace zav {

void printHelp(ConsoleLines& console);
void printTable(const std::vector<FrequencyRow>& rows, ConsoleLines& console);
// The table as CSV (RFC 4180, LF line ends, "." decimals): a header row, then
// per frequency the count and the minimum, weighted average and maximum of
// permittivity and conductivity (mS/m), nine significant digits each. A row
// without values has its six value cells empty.
void printTableCsv(const std::vector<FrequencyRow>& rows, ConsoleLines& console);

}  // namespace zav
