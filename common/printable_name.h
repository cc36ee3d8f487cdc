// Names as the programs' one-line messages show them. A file name may hold any
// byte but "/" and NUL: a newline in it would split a message in two, and an
// escape byte would reach the terminal as a command.
#pragma once

#include <string>
#include <string_view>

namespace vok {

// `name` with every byte that is not printable text written as an escape:
// "\n", "\r" and "\t", and "\xHH" (two lower-case hex digits) for any other
// control character (0x00-0x1f, 0x7f), for a byte that is not part of valid
// UTF-8 and for each byte of a UTF-8 control character (U+0080-U+009F).
// Printable ASCII and valid UTF-8 (ü, µ, 土) stay as they are; so does "\".
std::string printableName(std::string_view name);

}  // namespace vok
