/*
 * Tests for the raster drawing layer. They cover palette lookup and its six-bit scaling, and how
 * logical coordinates map to pixels: logical (0, 0) and (639, 479) land on the bottom-left and
 * top-right pixels at each window size tried. They also cover clipping of lines and text, cell
 * text with its background, and capturing a page as a sized bitmap and copying it back. Each test
 * builds a fresh raster with makeRaster and reads the drawing page through the helpers in
 * raster_checks.h.
 */
#include "plot/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster_checks.h"

using namespace vok;

namespace {

// One palette entry number and the red, green and blue bytes that paletteRgb is expected to report
// for it.
struct EntryColour {
    int entry;
    std::uint8_t red, green, blue;
};

TEST(Raster, DefaultPaletteStartsWithTheSixteenStandardColours) {
    auto raster = makeRaster();
    // Ten of the sixteen entries are checked, and each component is 0, 85, 170 or 255; entry 6 has
    // green 85 rather than 170.
    const EntryColour expected[] = {{0, 0, 0, 0},       {1, 0, 0, 170},     {4, 170, 0, 0},
                                    {6, 170, 85, 0},    {7, 170, 170, 170}, {8, 85, 85, 85},
                                    {9, 85, 85, 255},   {12, 255, 85, 85},  {14, 255, 255, 85},
                                    {15, 255, 255, 255}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.entry);
        std::uint8_t rgb[3];
        paletteRgb(*raster, e.entry, rgb);
        EXPECT_EQ(rgb[0], e.red);
        EXPECT_EQ(rgb[1], e.green);
        EXPECT_EQ(rgb[2], e.blue);
    }
}

TEST(Raster, PaletteEntriesShowSixBitComponentsScaledAndTruncated) {
    auto raster = makeRaster();
    struct Case {
        std::uint32_t packed;
        std::uint8_t red, green, blue;
    };
    // 12 -> 48, 32 -> 129, 44 -> 178 (each * 255 / 63, truncated); red is the low byte.
    const Case cases[] = {{0x0C0C0C, 48, 48, 48},
                          {0x202020, 129, 129, 129},
                          {0x2C2C2C, 178, 178, 178},
                          {0x3F3300, 0, 206, 255},
                          {0x3A, 234, 0, 0}};
    // The low byte is red: 0x3F3300 gives red 0, green 0x33 = 51 -> 51 * 255 / 63 = 206.4 -> 206
    // and blue 63 -> 255; 0x3A = 58 -> 234.76 -> 234.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packed);
        // Entry 5 is rewritten for each case, so each check sees only the value just set.
        setPaletteEntry(*raster, 5, c.packed);
        std::uint8_t rgb[3];
        paletteRgb(*raster, 5, rgb);
        EXPECT_EQ(rgb[0], c.red);
        EXPECT_EQ(rgb[1], c.green);
        EXPECT_EQ(rgb[2], c.blue);
    }
}

TEST(Raster, OnlyARealPaletteChangeBumpsTheGeneration) {
    auto raster = makeRaster();
    const auto start = raster->paletteGeneration;
    setPaletteEntry(*raster, 6, 0x2C2C2C);
    EXPECT_EQ(raster->paletteGeneration, start + 1);
    // Writing the value the entry already holds is not a change, so the generation stays put.
    setPaletteEntry(*raster, 6, 0x2C2C2C);
    EXPECT_EQ(raster->paletteGeneration, start + 1);
    setPaletteEntry(*raster, 300, 0x2C2C2C);  // no such entry
    EXPECT_EQ(raster->paletteGeneration, start + 1);
}

// Logical space is 640 by 480 with y counting up, while pixel rows count down from the top; so
// logical 639 lands on pixel column 1023 at 1024 wide.
TEST(Raster, LogicalCornersLandOnTheWindowCornersAtEverySize) {
    const int sizes[][2] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        auto raster = makeRaster(size[0], size[1]);
        plotPixel(*raster, 0, 0, 3);      // bottom left
        plotPixel(*raster, 639, 479, 4);  // top right
        EXPECT_EQ(pixelAt(*raster, 0, size[1] - 1), 3);
        EXPECT_EQ(pixelAt(*raster, size[0] - 1, 0), 4);
        // A total of two shows that each corner was set once and nothing else took either colour
        // on the fresh page.
        EXPECT_EQ(countColour(*raster, 3) + countColour(*raster, 4), 2);
    }
}

TEST(Raster, LinesCoverEveryPixelBetweenTheirEndsOnly) {
    auto raster = makeRaster(800, 600);
    drawLine(*raster, 17, 240, 631, 240, 8);
    const int row = pixelY(*raster, 240);
    // Both ends are inclusive: the run of colour 8 in that row is the pixel distance between the
    // ends plus one.
    EXPECT_EQ(countColourInRow(*raster, row, 8), pixelX(*raster, 631) - pixelX(*raster, 17) + 1);
    EXPECT_EQ(countColour(*raster, 8), countColourInRow(*raster, row, 8));

    // A steep line has one pixel per row, and both ends are drawn.
    drawLine(*raster, 100, 10, 110, 400, 9);
    // pixelY(10) is the larger row because rows count downward, so this difference is positive.
    const int rows = pixelY(*raster, 10) - pixelY(*raster, 400) + 1;
    EXPECT_EQ(countColour(*raster, 9), rows);
    EXPECT_EQ(pixelAt(*raster, pixelX(*raster, 100), pixelY(*raster, 10)), 9);
    EXPECT_EQ(pixelAt(*raster, pixelX(*raster, 110), pixelY(*raster, 400)), 9);
}

TEST(Raster, LinesBeyondTheWindowAreClippedAndBadPointsIgnored) {
    auto raster = makeRaster(512, 384);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Far-off ends: the visible part is still the whole row.
    drawLine(*raster, -1e30, 240, 1e30, 240, 2);
    // The 1e30 ends are clipped to the window, so the row is filled across all 512 columns; the
    // infinite ends of the next line likewise fill all 384 rows.
    EXPECT_EQ(countColourInRow(*raster, pixelY(*raster, 240), 2), 512);
    drawLine(*raster, 320, -inf, 320, inf, 3);
    EXPECT_EQ(countColour(*raster, 3), 384);
    // Colour 4 is counted first, so the checks below prove that the off-window line, the NaN ends
    // and both bad pixels draw nothing.
    const int before = countColour(*raster, 4);
    drawLine(*raster, -100, -100, -10, 900, 4);  // wholly left of the window
    drawLine(*raster, nan, 10, 300, 10, 4);
    plotPixel(*raster, 700, 10, 4);
    plotPixel(*raster, nan, 10, 4);
    EXPECT_EQ(countColour(*raster, 4), before);
}

TEST(Raster, TextIsDrawnFromItsTopLeftCornerOverWhatIsThere) {
    auto raster = makeRaster(640, 480);
    clearPage(*raster, raster->drawPage);
    // A filled background shows that text leaves the cells' other pixels alone.
    for (int y = 100; y < 140; ++y) drawLine(*raster, 0, y, 639, y, 1);
    drawText(*raster, 50, 120, "A0", 7);
    // At 640 by 480, logical y 120 is pixel row 479 - 120 = 359, the text's top row.
    EXPECT_TRUE(textAt(*raster, 50, 479 - 120, "A0", 7));
    EXPECT_EQ(pixelAt(*raster, 50, 479 - 120), 1);  // row 0 of "A" is blank
    // Text running off the right edge is cut, not wrapped.
    drawText(*raster, 636, 300, "WW", 7);
    // The text's top pixel row is 179, so a wrapped "WW" would show up in column 0 of row 180;
    // that pixel keeps the cleared 0.
    EXPECT_EQ(pixelAt(*raster, 0, 479 - 300 + 1), 0);
}

TEST(Raster, CellTextFillsItsBackgroundAtEightBySixteenCells) {
    auto raster = makeRaster(800, 600);
    printAtCell(*raster, 3, 6, " F ", 7, 4);
    // Row 3, column 6: pixels from (40, 32), three cells wide.
    EXPECT_TRUE(textAt(*raster, 40, 32, " F ", 7));
    EXPECT_EQ(countColour(*raster, 4) + countColour(*raster, 7), 3 * 8 * 16);
    EXPECT_EQ(pixelAt(*raster, 40, 32), 4);
    // The three cells end at 40 + 24 - 1 = 63 and 32 + 16 - 1 = 47, and column 64 beside them is
    // untouched.
    EXPECT_EQ(pixelAt(*raster, 63, 47), 4);
    EXPECT_EQ(pixelAt(*raster, 64, 47), 0);
    // Cells are cut at the window's edges: row 38 shows its top 8 pixel rows,
    // column 99 two of its three cells; row 40 lies wholly below.
    printAtCell(*raster, 38, 99, "abc", 7, 4);
    printAtCell(*raster, 40, 1, "abc", 7, 4);
    // At 800 by 600, row 38 starts at 592, so 8 of its 16 rows show; column 99 starts at 784,
    // leaving 16 pixels (two cells); row 40 starts at 624.
    EXPECT_EQ(countColour(*raster, 4) + countColour(*raster, 7), 3 * 8 * 16 + 2 * 8 * 8);
}

TEST(Raster, CaptureAndCopyBackKeepThePictureAndCheckItsSize) {
    auto raster = makeRaster(800, 600);
    drawLine(*raster, 0, 0, 639, 479, 12);
    drawText(*raster, 300, 300, "Permittivity", 7);
    // The capture holds 4 header bytes and then one byte per pixel: 4 + 800 * 600 = 480004.
    std::vector<std::uint8_t> bitmap(4 + 800 * 600);
    ASSERT_EQ(
        captureWindow(*raster, raster->drawPage, bitmap.data(), static_cast<int>(bitmap.size())),
        480004);
    // 16-bit width * 8 + 1 = 6401 and height 600, little-endian.
    EXPECT_EQ(bitmap[0], 0x01);
    // 6401 is 0x1901 and 600 is 0x0258, each stored low byte first.
    EXPECT_EQ(bitmap[1], 0x19);
    EXPECT_EQ(bitmap[2], 0x58);
    EXPECT_EQ(bitmap[3], 0x02);
    // A buffer one byte short of 480004 gets nothing, and 0 is returned.
    EXPECT_EQ(captureWindow(*raster, 0, bitmap.data(), 480003), 0);

    const std::uint64_t drawn = pictureHash(*raster);
    // pictureHash reads the drawing page, so after the switch the hash shows whatever
    // copyBackBitmap wrote into the other page.
    raster->drawPage = 1 - raster->drawPage;
    EXPECT_TRUE(copyBackBitmap(*raster, bitmap.data(), static_cast<int>(bitmap.size())));
    EXPECT_EQ(pictureHash(*raster), drawn);

    auto other = makeRaster(1024, 768);
    // A raster of another size, a length one byte short and a length shorter than the header are
    // all refused.
    EXPECT_FALSE(copyBackBitmap(*other, bitmap.data(), static_cast<int>(bitmap.size())));
    EXPECT_FALSE(copyBackBitmap(*raster, bitmap.data(), 480003));
    EXPECT_FALSE(copyBackBitmap(*raster, bitmap.data(), 3));
}

TEST(Raster, FlippingShowsThePageJustDrawn) {
    auto raster = makeRaster();
    // A fresh raster draws on page 0 while page 1 is shown, and flipPages swaps the two.
    EXPECT_EQ(raster->drawPage, 0);
    EXPECT_EQ(raster->shownPage, 1);
    flipPages(*raster);
    EXPECT_EQ(raster->shownPage, 0);
    EXPECT_EQ(raster->drawPage, 1);
}

}  // namespace
