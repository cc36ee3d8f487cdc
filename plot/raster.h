// The plot window's picture: two pages of 8-bit palette indices and a 256-entry
// palette, addressed in logical coordinates 0...639 by 0...479 with y upwards,
// mapped onto the pixels of the current window size. All drawing of the plot
// window goes here; a window backend only presents the shown page.
#pragma once

#include <cstdint>
#include <string_view>

namespace vok {

inline constexpr int logicalWidth = 640;
inline constexpr int logicalHeight = 480;
inline constexpr int maxRasterWidth = 1024;
inline constexpr int maxRasterHeight = 768;
inline constexpr int glyphWidth = 8;
inline constexpr int glyphHeight = 16;

struct Raster {
    int width = 800;  // pixels of the current window size
    int height = 600;
    std::uint8_t pages[2][maxRasterWidth * maxRasterHeight] = {};  // row 0 is the top row
    // Packed 6-bit components: red + 256*green + 65536*blue, each 0...63.
    std::uint32_t palette[256] = {};
    int drawPage = 0;                     // the page drawing goes to
    int shownPage = 1;                    // the page the window presents
    std::uint32_t paletteGeneration = 0;  // bumped on every palette change
};

// Sets the window size (one of 512x384, 640x480, 800x600, 1024x768), clears
// both pages to entry 0 and loads the default 256-colour palette.
void openRaster(Raster& raster, int width, int height);
void setPaletteEntry(Raster& raster, int entry, std::uint32_t packed6bit);
// 8-bit red, green, blue of an entry: each 6-bit component * 255 / 63.
void paletteRgb(const Raster& raster, int entry, std::uint8_t rgb[3]);
void clearPage(Raster& raster, int page);
// Logical coordinates, drawn on drawPage.
void plotPixel(Raster& raster, double x, double y, int colour);
void drawLine(Raster& raster, double x0, double y0, double x1, double y1, int colour);
// Text with its top-left corner at a logical position, transparent background.
void drawText(Raster& raster, double x, double y, std::string_view text, int colour);
// Text at 8x16 text cells (row and column 1-based), on drawPage, with a background.
void printAtCell(Raster& raster, int row, int column, std::string_view text, int colour,
                 int background);
// Bitmap of palette indices: 16-bit width*8+1, 16-bit height, then rows from the
// top. Returns the bytes written (4 + width*height), 0 when capacity is short.
int captureWindow(const Raster& raster, int page, std::uint8_t* out, int capacity);
// Copies a captured bitmap onto drawPage at the top-left corner; false when its
// size does not match the window.
bool copyBackBitmap(Raster& raster, const std::uint8_t* bitmap, int size);

// Shows the page just drawn; the other page becomes the drawing page.
void flipPages(Raster& raster);
// Pixel column and row of a logical position (nearest pixel; may lie outside
// the window).
int pixelX(const Raster& raster, double x);
int pixelY(const Raster& raster, double y);

}  // namespace vok
