// Numbers in the programs' texts: the weights and frequencies of a job file
// and the values of vok's results file.
#pragma once

#include <string_view>

namespace vok {

// The number at the start of a text, read as far as it goes; blanks in front
// are skipped and a text that does not begin with a number gives 0.
double leadingNumber(std::string_view text);

}  // namespace vok
