// Numbers in CSV cells (RFC 4180, "." decimals whatever the locale): enough
// digits that a program reading the cell gets back the very value written.
#pragma once

#include <charconv>
#include <string>

namespace vok {

// Writes `value` with nine significant digits exactly as printf "%.9g" does
// (every float reads back exactly) and returns the end of the text; `out`
// has room for 16 characters.
char* formatFloatNineDigits(char* out, float value);

inline void appendCsvFloat(std::string& out, float value) {
    char text[16];
    out.append(text, formatFloatNineDigits(text, value));
}

// The shortest text that reads back as the same double (0.1, not 0.10000000000000001).
inline void appendCsvDouble(std::string& out, double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

}  // namespace vok
