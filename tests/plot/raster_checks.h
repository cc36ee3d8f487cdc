// Helpers shared by the plot tests: fresh rasters, looking for drawn text and
// colours on a page, and a fingerprint of a page with a PNG dump on mismatch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "plot/glyphs.h"
#include "plot/png_writer.h"
#include "plot/raster.h"

using namespace vok;

inline std::unique_ptr<Raster> makeRaster(int width = 640, int height = 480) {
    auto raster = std::make_unique<Raster>();
    openRaster(*raster, width, height);
    return raster;
}

inline int pixelAt(const Raster& raster, int px, int py) {
    return raster.pages[raster.drawPage][py * raster.width + px];
}

// True when every set pixel of the text's glyphs at pixel (left, top) has the
// colour (the cells' other pixels are not looked at).
inline bool textAt(const Raster& raster, int left, int top, std::string_view text, int colour) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::uint8_t* rows = glyphRows(static_cast<unsigned char>(text[k]));
        for (int r = 0; r < glyphHeight; ++r)
            for (int c = 0; c < glyphWidth; ++c) {
                if ((rows[r] >> c & 1) == 0) continue;
                const int px = left + static_cast<int>(k) * glyphWidth + c, py = top + r;
                if (px < 0 || py < 0 || px >= raster.width || py >= raster.height) return false;
                if (pixelAt(raster, px, py) != colour) return false;
            }
    }
    return true;
}

// Text whose top-left corner is the logical position (x, y).
inline bool textAtLogical(const Raster& raster, double x, double y, std::string_view text,
                          int colour) {
    return textAt(raster, pixelX(raster, x), pixelY(raster, y), text, colour);
}

inline int countColour(const Raster& raster, int colour) {
    int count = 0;
    const std::uint8_t* page = raster.pages[raster.drawPage];
    for (int i = 0; i < raster.width * raster.height; ++i) count += page[i] == colour;
    return count;
}

inline int countColourInRow(const Raster& raster, int py, int colour) {
    int count = 0;
    for (int px = 0; px < raster.width; ++px) count += pixelAt(raster, px, py) == colour;
    return count;
}

// FNV-1a over the drawing page and the palette: what a person would see.
inline std::uint64_t pictureHash(const Raster& raster) {
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    const std::uint8_t* page = raster.pages[raster.drawPage];
    for (int i = 0; i < raster.width * raster.height; ++i) add(page[i]);
    for (std::uint32_t entry : raster.palette)
        for (int k = 0; k < 4; ++k) add(static_cast<std::uint8_t>(entry >> (8 * k)));
    return hash;
}

// Compares a picture with its recorded fingerprint; on a mismatch (or when
// VOK_WRITE_PICTURES is set) writes it as <build>/plot_pictures/<name>.png.
inline void expectPicture(const Raster& raster, const std::string& name, std::uint64_t expected) {
    const std::uint64_t actual = pictureHash(raster);
    if (actual == expected && std::getenv("VOK_WRITE_PICTURES") == nullptr) return;
    const std::filesystem::path dir = std::filesystem::path(VOK_BINARY_DIR) / "plot_pictures";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    writePng(raster, raster.drawPage, path);
    EXPECT_EQ(actual, expected) << "picture " << name << " differs; see " << path
                                << " (fingerprint 0x" << std::hex << actual << ")";
}
