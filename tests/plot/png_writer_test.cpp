/*
 * Tests the PNG writer. The CRC-32 and Adler-32 checksums are checked against their check values
 * and in pieces. encodePng writes a palette raster page, and the test checks the signature, chunk
 * order, IHDR fields and palette, and decodes every pixel back with the test-support decoder.
 * Further tests cover pages that compress badly, a zlib inflate run in an outside python3 process,
 * writePng against encodePng's bytes and its failure on a bad path, and encodeRgbPng's truecolour
 * output with a pHYs chunk. chunkOrder and expectPicture are shared helpers: the first walks and
 * checks the chunks, the second compares decoded rows with the page.
 */
#include "plot/png_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "raster_checks.h"
#include "tests/support/png_reading.h"
#include "tests/support/test_files.h"

using namespace vok;

namespace {

TEST(PngChecksums, MatchTheirStandardCheckValues) {
    const auto* digits = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(crc32(digits, 9), 0xCBF43926u);
    // The third argument carries a running CRC: the CRC of the first 4 bytes, continued over the
    // last 5, must equal the CRC of all 9 bytes.
    EXPECT_EQ(crc32(digits + 4, 5, crc32(digits, 4)), 0xCBF43926u);  // in pieces
    const auto* word = reinterpret_cast<const std::uint8_t*>("Wikipedia");
    EXPECT_EQ(adler32(word, 9), 0x11E60398u);
}

// PNG stores chunk lengths and CRCs most significant byte first.
std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunks of a PNG in order ("IHDR PLTE IDAT IDAT IEND "), each length
// and CRC checked with the writer's own CRC.
std::string chunkOrder(const std::vector<std::uint8_t>& png) {
    std::string order;
    // Skips the 8-byte signature. Each chunk then takes 12 + length bytes (length, type, data,
    // CRC), and its CRC covers the type and the data, 4 + length bytes from at + 4.
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = bigEndian(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        EXPECT_LE(at + 12 + length, png.size());
        EXPECT_EQ(bigEndian(&png[at + 8 + length]), crc32(&png[at + 4], 4 + length)) << type;
        order += type + " ";
        at += 12 + length;
    }
    // Ending exactly at the end catches trailing bytes and a final chunk whose length runs past
    // the file.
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
    // One memcmp per row, so a failure names the first row that differs.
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
    // The IHDR data starts at 8 + 8 = 16; its bit depth follows the 4-byte width and 4-byte
    // height, at 24, and its colour type at 25.
    EXPECT_EQ(png[8 + 8 + 8], 8);  // bit depth
    EXPECT_EQ(png[8 + 8 + 9], 3);  // indexed colour
    expectPicture(*raster, raster->drawPage, png);
    const PngPicture picture = decodePng(png);
    // 768 bytes is 256 entries of 3 bytes, the whole palette.
    ASSERT_EQ(picture.palette.size(), 768u);
    for (int entry : {0, 7, 12}) {
        std::uint8_t rgb[3];
        // Entry n's bytes in PLTE start at 3 * n and must equal what paletteRgb gives for that
        // entry.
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
                // A linear congruential step; only the top byte is kept, because the low bits of
                // such a generator are far less random.
                state = state * 1664525u + 1013904223u;
                row[x] = static_cast<std::uint8_t>(state >> 24);
            }
        } else if (y < 400) {
            std::memset(row, 3, 1024);
            const int run = 255 + (y - 300) % 10;  // 255 ... 264
            // Example: at y = 300 the run of 9 covers columns 17 to 271, and the 200 set next
            // lands at column 300, just after the run; row[y % 1024] stays in columns 300 to 399
            // for these rows.
            std::memset(row + 17, 9, static_cast<std::size_t>(run));
            row[y % 1024] = 200;
        } else if (y < 500) {
            std::memcpy(row, page + 299 * 1024, 1024);  // like the last noisy row
        } else {
            // Rows 500 to 599 are all 0 and rows 600 to 767 all 255.
            std::memset(row, y < 600 ? 0 : 255, 1024);
        }
    }
    const std::vector<std::uint8_t> png = encodePng(*raster, 0);
    const std::string order = chunkOrder(png);
    // rfind with position 0 is a starts-with test: at least two IDAT chunks, and more may follow.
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
    // Each expected scanline is a 0 filter-type byte followed by the 640 page bytes, so this test
    // also fixes the writer to filter type 0 on every row.
    std::string expected;
    for (int y = 0; y < 480; ++y) {
        expected += '\0';
        expected.append(reinterpret_cast<const char*>(&raster->pages[raster->drawPage][y * 640]),
                        640);
    }
    // The script walks the chunks as chunkOrder does, joins the IDAT data, inflates it with zlib
    // and writes the raw bytes to stdout.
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
    // Removed before the checks, so a failed assertion leaves no file behind.
    std::filesystem::remove(path);
    // env exits with 127 when it cannot find the command.
    if (python.exitCode == 127) GTEST_SKIP() << "no python3 on this machine";
    ASSERT_EQ(python.exitCode, 0) << python.standardError;
    // A plain == keeps a mismatch from printing both large strings and reports only the output
    // size.
    EXPECT_TRUE(python.standardOutput == expected) << python.standardOutput.size() << " bytes";
}

TEST(PngWriter, WritesTheFileOrSaysItCannot) {
    auto raster = makeRaster(512, 384);
    const auto path = std::filesystem::path(VOK_BINARY_DIR) / "png_writer_test.png";
    ASSERT_TRUE(writePng(*raster, 0, path.string()));
    std::ifstream file(path, std::ios::binary);
    // Equality with a second encodePng call also needs the encoder to give the same bytes for the
    // same page.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes, encodePng(*raster, 0));
    std::filesystem::remove(path);
    // The directory chain does not exist, so opening the file fails and writePng must return
    // false.
    EXPECT_FALSE(writePng(*raster, 0, (path / "no" / "such" / "dir.png").string()));
}

// Adler-32 byte by byte, as the zlib format defines it.
std::uint32_t slowAdler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler) {
    // a is the low half and b the high half; both are reduced modulo 65521, the largest prime
    // below 65536, after every byte.
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

TEST(PngChecksums, AdlerOfLongRunsOfAnyBytesMatchesTheByteByByteSum) {
    std::mt19937 random(20260301);
    // 5551, 5552 and 5553 sit around 5552, the longest run that a 32-bit Adler sum can add before
    // it must reduce, so a blocked implementation's boundary falls just inside, on and just
    // outside the data.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5551},
                                   std::size_t{5552}, std::size_t{5553}, std::size_t{40000}}) {
        std::vector<std::uint8_t> bytes(size);
        // About half the bytes are 0xFF, which drives the sums as high as they go and so tests
        // overflow between reductions.
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 2 == 0 ? 0xFF : random());
        const auto start = static_cast<std::uint32_t>(random());
        SCOPED_TRACE(size);
        // Both halves of the start value are reduced below 65521, since a valid Adler state keeps
        // each half in 0 to 65520.
        EXPECT_EQ(adler32(bytes.data(), size, start % 65521 | (start >> 16) % 65521 << 16),
                  slowAdler32(bytes.data(), size, start % 65521 | (start >> 16) % 65521 << 16));
    }
}

// A truecolour picture as cairo holds one (0x00RRGGBB words, rows padded to
// the stride): white rows, runs of a colour, rows like the row above, noise.
std::vector<std::uint8_t> randomImage(std::mt19937& random, int width, int height,
                                      std::size_t stride) {
    // Fills with 0xAB first, so the 8 padding bytes at the end of each row hold values the encoder
    // must skip.
    std::vector<std::uint8_t> image(stride * static_cast<std::size_t>(height), 0xAB);
    for (int y = 0; y < height; ++y) {
        auto* row = &image[static_cast<std::size_t>(y) * stride];
        const unsigned kind = random() % 4;
        // Repeats the row above with the lowest bit of one pixel's first byte flipped, so the row
        // is almost but not quite a copy.
        if (kind == 0 && y > 0) {
            std::memcpy(row, row - stride, 4 * static_cast<std::size_t>(width));
            if (width > 2) row[4 * (random() % static_cast<unsigned>(width))] ^= 1;
            continue;
        }
        std::uint32_t colour = 0xFFFFFF;
        for (int x = 0; x < width; ++x) {
            // Kind 3 gives every pixel a new colour (noise); the other kinds start white and
            // change colour about once in 16 pixels, making runs.
            if (kind == 3 || random() % 16 == 0) colour = random() & 0xFFFFFF;
            // The colour is copied as a native word, the same way the check at the end reads it
            // back.
            std::memcpy(row + 4 * x, &colour, 4);
        }
    }
    return image;
}

TEST(PngWriter, TruecolourPicturesReadBackPixelForPixelWithTheirResolution) {
    std::mt19937 random(20260302);
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{1, 1}, {2, 3}, {37, 20}, {800, 600}, {4000, 30}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Each row is padded 8 bytes past its 4 * width pixel bytes.
        const std::size_t stride = 4 * static_cast<std::size_t>(width) + 8;
        const std::vector<std::uint8_t> image = randomImage(random, width, height, stride);
        const std::vector<std::uint8_t> png =
            encodeRgbPng(image.data(), width, height, stride, 7874);
        // No PLTE for truecolour; pHYs must come between IHDR and the first IDAT.
        EXPECT_EQ(chunkOrder(png).rfind("IHDR pHYs IDAT ", 0), 0u) << chunkOrder(png);
        const PngPicture picture = decodePng(png);
        ASSERT_TRUE(picture.ok) << picture.problem;
        ASSERT_TRUE(picture.truecolour);
        ASSERT_EQ(picture.width, static_cast<std::uint32_t>(width));
        ASSERT_EQ(picture.height, static_cast<std::uint32_t>(height));
        EXPECT_EQ(picture.pixelsPerUnitX, 7874u);  // 200 per inch
        EXPECT_EQ(picture.pixelsPerUnitY, 7874u);
        EXPECT_EQ(picture.unit, 1);  // the metre
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint32_t word;
                std::memcpy(&word, &image[static_cast<std::size_t>(y) * stride + 4 * x], 4);
                // Only the low 24 bits are compared, so the top byte of each word plays no part.
                ASSERT_EQ(picture.rgb(x, y), word & 0xFFFFFF) << x << "," << y;
            }
    }
}

}  // namespace
