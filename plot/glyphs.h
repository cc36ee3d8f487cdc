// The 8x16 text font of the plot window: upright ASCII glyphs for the codes 32
// to 125 and the symbols of the menu texts on 24 to 31, 126 and 127 (arrows,
// one quarter, a lambda drawn over two cells, the ohm and micro signs).
#pragma once

#include <cstdint>

namespace vok {

inline constexpr int firstGlyphCode = 24;
inline constexpr int lastGlyphCode = 127;

// Sixteen rows from the top; bit b of a row is the pixel in column b counted
// from the left. Codes outside 24...127 give a blank cell (below 24) or an
// outlined box (128 and up, bytes of multi-byte characters).
const std::uint8_t* glyphRows(unsigned char code);

}  // namespace vok
