#include "plot/png_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "raster_checks.h"

namespace {

TEST(PngChecksums, MatchTheirStandardCheckValues) {
    const auto* digits = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(crc32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(crc32(digits + 4, 5, crc32(digits, 4)), 0xCBF43926u);  // in pieces
    const auto* word = reinterpret_cast<const std::uint8_t*>("Wikipedia");
    EXPECT_EQ(adler32(word, 9), 0x11E60398u);
}

std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Reads back what encodePng wrote (stored deflate blocks only), checking
// every length and checksum on the way.
struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> header, palette, scanlines;
};

DecodedPng decode(const std::vector<std::uint8_t>& png) {
    DecodedPng out;
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
    std::vector<std::uint8_t> zlib;
    std::string order;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        EXPECT_LE(at + 12 + length, png.size());
        EXPECT_EQ(bigEndian(&png[at + 8 + length]), crc32(&png[at + 4], 4 + length)) << type;
        const std::vector<std::uint8_t> data(png.begin() + at + 8, png.begin() + at + 8 + length);
        if (type == "IHDR") out.header = data;
        if (type == "PLTE") out.palette = data;
        if (type == "IDAT") zlib.insert(zlib.end(), data.begin(), data.end());
        order += type + " ";
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(order, "IHDR PLTE IDAT IEND ");
    out.width = bigEndian(out.header.data());
    out.height = bigEndian(out.header.data() + 4);
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
    std::size_t z = 2;
    for (bool final = false; !final;) {
        final = (zlib[z] & 1) != 0;
        EXPECT_EQ(zlib[z] & 6, 0) << "stored block";
        const unsigned length = zlib[z + 1] | zlib[z + 2] << 8;
        const unsigned complement = zlib[z + 3] | zlib[z + 4] << 8;
        EXPECT_EQ(length ^ 0xFFFF, complement);
        out.scanlines.insert(out.scanlines.end(), zlib.begin() + z + 5,
                             zlib.begin() + z + 5 + length);
        z += 5 + length;
    }
    EXPECT_EQ(z + 4, zlib.size());
    EXPECT_EQ(bigEndian(&zlib[z]), adler32(out.scanlines.data(), out.scanlines.size()));
    return out;
}

TEST(PngWriter, HoldsThePageAndItsPaletteInAValidFile) {
    auto raster = makeRaster(1024, 768);  // over 65535 bytes: several deflate blocks
    drawLine(*raster, 0, 0, 639, 479, 12);
    drawText(*raster, 100, 300, "Conductivity", 7);
    setPaletteEntry(*raster, 12, 0x3F3300);
    const DecodedPng png = decode(encodePng(*raster, raster->drawPage));
    EXPECT_EQ(png.width, 1024u);
    EXPECT_EQ(png.height, 768u);
    EXPECT_EQ(png.header[8], 8);  // bit depth
    EXPECT_EQ(png.header[9], 3);  // indexed colour
    ASSERT_EQ(png.palette.size(), 768u);
    for (int entry : {0, 7, 12}) {
        std::uint8_t rgb[3];
        paletteRgb(*raster, entry, rgb);
        EXPECT_EQ(std::memcmp(&png.palette[3 * entry], rgb, 3), 0) << entry;
    }
    ASSERT_EQ(png.scanlines.size(), 1025u * 768);
    for (int y = 0; y < 768; ++y) {
        ASSERT_EQ(png.scanlines[y * 1025], 0) << "no filter";
        ASSERT_EQ(std::memcmp(&png.scanlines[y * 1025 + 1],
                              &raster->pages[raster->drawPage][y * 1024], 1024),
                  0)
            << "row " << y;
    }
}

TEST(PngWriter, WritesTheFileOrSaysItCannot) {
    auto raster = makeRaster(512, 384);
    const auto path = std::filesystem::path(VOK_BINARY_DIR) / "png_writer_test.png";
    ASSERT_TRUE(writePng(*raster, 0, path.string()));
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes, encodePng(*raster, 0));
    std::filesystem::remove(path);
    EXPECT_FALSE(writePng(*raster, 0, (path / "no" / "such" / "dir.png").string()));
}

}  // namespace
