// Reading back the PNG files the programs write, independently of the
// writer's own code: chunk lengths and CRCs, the zlib stream (stored deflate
// blocks or blocks with the fixed Huffman codes, which is what the writer
// emits) and its Adler-32, and the palette indices of every pixel (or its
// colour, for 8-bit truecolour pictures). Also
// ImageMagick's `identify` where it is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
    bool ok = false;
    std::string problem;  // why ok is false
    std::uint32_t width = 0, height = 0;
    bool truecolour = false;            // 8-bit red, green, blue, no palette
    std::vector<std::uint8_t> palette;  // 3 bytes per entry
    // Top row first: width * height palette indices, or for a truecolour
    // picture 3 bytes (red, green, blue) per pixel.
    std::vector<std::uint8_t> pixels;
    // The pHYs chunk: pixels per unit across and down, unit 1 the metre; all 0
    // when the picture has none.
    std::uint32_t pixelsPerUnitX = 0, pixelsPerUnitY = 0;
    std::uint8_t unit = 0;
    // 8-bit red, green, blue of the pixel at column x, row y from the top,
    // as 0xRRGGBB.
    std::uint32_t rgb(int x, int y) const;
};

PngPicture decodePng(const std::vector<std::uint8_t>& bytes);
PngPicture readPngFile(const std::string& path);

// How two pictures differ in what they show, whatever their encoding: "" when
// every pixel has the same colour, else the sizes or the number of pixels
// that differ.
std::string pictureDifference(const PngPicture& a, const PngPicture& b);

// Path of ImageMagick's identify, empty when it is not installed.
std::string identifyProgram();
