// A text that the programs hand on to other programs (NEC cards), saved as
// every file the user keeps: replaced whole (replaceFile), never left cut off.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// Creates or replaces the file at path with `text`: written beside it and
// renamed into place, flushed to the disk except in the temporary directory;
// a device, a pipe or a descriptor's name (/dev/stdout) is written as it is.
// On failure returns false with `error` set to one line such as
// "cannot create 'out.nec': Permission denied"; nothing is left behind and an
// older file stays as it was.
bool saveTextFile(const std::string& path, std::string_view text, std::string& error);

}  // namespace vok
