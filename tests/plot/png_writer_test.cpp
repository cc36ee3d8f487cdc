#include "plot/png_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "raster_checks.h"
#include "tests/support/png_reading.h"
#include "tests/support/test_files.h"

using namespace vok;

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

// The chunks of a PNG in order ("IHDR PLTE IDAT IDAT IEND "), each length
// and CRC checked with the writer's own CRC.
std::string chunkOrder(const std::vector<std::uint8_t>& png) {
    std::string order;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        EXPECT_LE(at + 12 + length, png.size());
        EXPECT_EQ(bigEndian(&png[at + 8 + length]), crc32(&png[at + 4], 4 + length)) << type;
        order += type + " ";
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    return order;
}

// Every pixel of the page as the independent decoder of the test support
// reads it back.
void expectPicture(const Raster& raster, int page, const std::vector<std::uint8_t>& png) {
    const PngPicture picture = decodePng(png);
    ASSERT_TRUE(picture.ok) << picture.problem;
    ASSERT_EQ(picture.width, static_cast<std::uint32_t>(raster.width));
    ASSERT_EQ(picture.height, static_cast<std::uint32_t>(raster.height));
    for (int y = 0; y < raster.height; ++y)
        ASSERT_EQ(std::memcmp(&picture.pixels[static_cast<std::size_t>(y) * raster.width],
                              &raster.pages[page][y * raster.width],
                              static_cast<std::size_t>(raster.width)),
                  0)
            << "row " << y;
}

TEST(PngWriter, HoldsThePageAndItsPaletteInAValidFile) {
    auto raster = makeRaster(1024, 768);
    drawLine(*raster, 0, 0, 639, 479, 12);
    drawText(*raster, 100, 300, "Conductivity", 7);
    setPaletteEntry(*raster, 12, 0x3F3300);
    const std::vector<std::uint8_t> png = encodePng(*raster, raster->drawPage);
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
    EXPECT_EQ(chunkOrder(png), "IHDR PLTE IDAT IEND ");
    EXPECT_EQ(png[8 + 8 + 8], 8);  // bit depth
    EXPECT_EQ(png[8 + 8 + 9], 3);  // indexed colour
    expectPicture(*raster, raster->drawPage, png);
    const PngPicture picture = decodePng(png);
    ASSERT_EQ(picture.palette.size(), 768u);
    for (int entry : {0, 7, 12}) {
        std::uint8_t rgb[3];
        paletteRgb(*raster, entry, rgb);
        EXPECT_EQ(std::memcmp(&picture.palette[3 * entry], rgb, 3), 0) << entry;
    }
    // Runs and rows like the row above: a plot-like page is a few kB.
    EXPECT_LT(png.size(), 32000u);
}

// Pictures that compress badly or sit on the edges of the coding: noise (a
// literal for nearly every pixel, the stream over several IDAT chunks), runs
// of 258 bytes and a little more (one match cannot hold them), rows the same
// as the row above, and a page of one colour.
TEST(PngWriter, EveryKindOfRowReadsBackExactly) {
    auto raster = makeRaster(1024, 768);
    std::uint8_t* page = raster->pages[0];
    std::uint32_t state = 12345;
    for (int y = 0; y < 768; ++y) {
        std::uint8_t* row = page + y * 1024;
        if (y < 300) {
            for (int x = 0; x < 1024; ++x) {
                state = state * 1664525u + 1013904223u;
                row[x] = static_cast<std::uint8_t>(state >> 24);
            }
        } else if (y < 400) {
            std::memset(row, 3, 1024);
            const int run = 255 + (y - 300) % 10;  // 255 ... 264
            std::memset(row + 17, 9, static_cast<std::size_t>(run));
            row[y % 1024] = 200;
        } else if (y < 500) {
            std::memcpy(row, page + 299 * 1024, 1024);  // like the last noisy row
        } else {
            std::memset(row, y < 600 ? 0 : 255, 1024);
        }
    }
    const std::vector<std::uint8_t> png = encodePng(*raster, 0);
    const std::string order = chunkOrder(png);
    EXPECT_EQ(order.rfind("IHDR PLTE IDAT IDAT ", 0), 0u) << order;
    expectPicture(*raster, 0, png);
}

// Python's zlib (the library most image programs inflate with) reads the
// stream back to the very scanlines of the page.
TEST(PngWriter, ZlibInflatesTheStreamToThePage) {
    auto raster = makeRaster(640, 480);
    drawLine(*raster, 0, 479, 639, 0, 12);
    drawText(*raster, 40, 200, "Permittivity 20.5", 7);
    const auto path = std::filesystem::path(VOK_BINARY_DIR) / "png_writer_zlib_test.png";
    ASSERT_TRUE(writePng(*raster, raster->drawPage, path.string()));
    std::string expected;
    for (int y = 0; y < 480; ++y) {
        expected += '\0';
        expected.append(reinterpret_cast<const char*>(&raster->pages[raster->drawPage][y * 640]),
                        640);
    }
    const ProgramRun python = runProgram(
        "/usr/bin/env", {"python3", "-c",
                         "import sys, struct, zlib\n"
                         "b = open(sys.argv[1], 'rb').read(); at = 8; z = b''\n"
                         "while at < len(b):\n"
                         "    n = struct.unpack('>I', b[at:at + 4])[0]\n"
                         "    if b[at + 4:at + 8] == b'IDAT': z += b[at + 8:at + 8 + n]\n"
                         "    at += 12 + n\n"
                         "sys.stdout.buffer.write(zlib.decompress(z))\n",
                         path.string()});
    std::filesystem::remove(path);
    if (python.exitCode == 127) GTEST_SKIP() << "no python3 on this machine";
    ASSERT_EQ(python.exitCode, 0) << python.standardError;
    EXPECT_TRUE(python.standardOutput == expected) << python.standardOutput.size() << " bytes";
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
