// Reading back the PNG files the programs write, independently of the
// writer's own code: chunk lengths and CRCs, the zlib stream (stored deflate
// blocks or blocks with the fixed Huffman codes, which is what the writer
// emits) and its Adler-32, and the palette indices of every pixel. Also
// ImageMagick's `identify` where it is installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
    bool ok = false;
    std::string problem;  // why ok is false
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> palette;  // 3 bytes per entry
    std::vector<std::uint8_t> pixels;   // width * height palette indices, top row first
    // 8-bit red, green, blue of the pixel at column x, row y from the top.
    std::uint32_t rgb(int x, int y) const;
};

PngPicture decodePng(const std::vector<std::uint8_t>& bytes);
PngPicture readPngFile(const std::string& path);

// Path of ImageMagick's identify, empty when it is not installed.
std::string identifyProgram();
