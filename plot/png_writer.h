// A raster page as a PNG picture (8-bit palette colour), for looking at what
// the plot window drew: exported pictures, test failures and reference
// pictures; and report pictures in true colour. Runs and rows like the row above are deflated with
// the fixed Huffman codes, which keeps the encoder small and a plot at a few tens of kB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plot/raster.h"

namespace vok {

// The PNG file's bytes for page `page`, its colours taken from the palette.
std::vector<std::uint8_t> encodePng(const Raster& raster, int page);
// Writes the same bytes to an open file in pieces, without a copy of the
// whole picture in memory; false (errno set) when a write fails.
bool writePngTo(const Raster& raster, int page, int descriptor);
// Writes it to `path`; false when the file cannot be written completely.
bool writePng(const Raster& raster, int page, const std::string& path);

// A truecolour picture as PNG bytes: `pixels` as cairo's RGB24 images hold
// them, a 32-bit word 0x00RRGGBB per pixel, rows `stride` bytes apart; the
// picture's resolution in pixels per metre goes into its pHYs chunk. Width at
// most 9000, so that a row fits the encoder's buffer and the row above lies
// within deflate's reach.
std::vector<std::uint8_t> encodeRgbPng(const std::uint8_t* pixels, int width, int height,
                                       std::size_t stride, std::uint32_t pixelsPerMetre);

// Checksums of the PNG and zlib containers, exposed for their tests.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1);

}  // namespace vok
