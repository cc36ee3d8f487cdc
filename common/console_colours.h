// The console colours the programs use, as the 16 standard console colour
// indices: vok's panel draws with them into its grid, zav's table writes them
// as terminal escape sequences.
#pragma once

#include <cstdint>

namespace vok {

inline constexpr std::uint8_t consoleNormal = 7;
inline constexpr std::uint8_t consoleDarkGrey = 8;  // zav's minima and maxima
inline constexpr std::uint8_t consoleRed = 12;
inline constexpr std::uint8_t consoleYellow = 14;

}  // namespace vok
