// The plot window's in-memory picture: palette, pages, and the few drawing
// operations the axes, the curves and the plot window's texts need.
#include "plot/raster.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "plot/glyphs.h"

namespace vok {

namespace {

// The standard 16-colour set in 6-bit components (42 shows as 170, 21 as 85).
constexpr std::uint8_t standardColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Entries 16...31: a grey ramp from black to white.
constexpr std::uint8_t greyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Entries 32...247: nine rings of 24 hues (blue, magenta, red, yellow, green,
// cyan and back), at three brightnesses times three saturations. Each ring is
// given by the five component levels from its weakest to its strongest.
constexpr std::uint8_t hueRingLevels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

constexpr std::uint32_t pack6(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
           static_cast<std::uint32_t>(blue) << 16;
}

// Level index (0...4) of each component along the ring: one component at a
// time climbs or falls while another stays at the strongest level.
void hueComponents(int hue, int levelIndex[3]) {
    const int side = hue / 4, step = hue % 4;
    // side 0: red rises (blue full); 1: blue falls (red full); 2: green rises;
    // 3: red falls (green full); 4: blue rises; 5: green falls (blue full).
    switch (side) {
        case 0:
            levelIndex[0] = step, levelIndex[1] = 0, levelIndex[2] = 4;
            break;
        case 1:
            levelIndex[0] = 4, levelIndex[1] = 0, levelIndex[2] = 4 - step;
            break;
        case 2:
            levelIndex[0] = 4, levelIndex[1] = step, levelIndex[2] = 0;
            break;
        case 3:
            levelIndex[0] = 4 - step, levelIndex[1] = 4, levelIndex[2] = 0;
            break;
        case 4:
            levelIndex[0] = 0, levelIndex[1] = 4, levelIndex[2] = step;
            break;
        default:
            levelIndex[0] = 0, levelIndex[1] = 4 - step, levelIndex[2] = 4;
            break;
    }
}

void loadDefaultPalette(Raster& raster) {
    for (int i = 0; i < 16; ++i)
        raster.palette[i] =
            pack6(standardColours[i][0], standardColours[i][1], standardColours[i][2]);
    for (int i = 0; i < 16; ++i)
        raster.palette[16 + i] = pack6(greyRamp[i], greyRamp[i], greyRamp[i]);
    for (int ring = 0; ring < 9; ++ring) {
        for (int hue = 0; hue < 24; ++hue) {
            int levelIndex[3];
            hueComponents(hue, levelIndex);
            const auto& levels = hueRingLevels[ring];
            raster.palette[32 + ring * 24 + hue] =
                pack6(levels[levelIndex[0]], levels[levelIndex[1]], levels[levelIndex[2]]);
        }
    }
    for (int i = 248; i < 256; ++i) raster.palette[i] = 0;
    ++raster.paletteGeneration;
}

bool isWindowSize(int width, int height) {
    return (width == 512 && height == 384) || (width == 640 && height == 480) ||
           (width == 800 && height == 600) || (width == 1024 && height == 768);
}

// Logical positions far outside the window are pulled in to this bound before
// they become integers; a line to such a point keeps its direction closely
// enough for anything that can be seen.
constexpr double farOutside = 1.0e7;

double clampFar(double v) {
    return std::clamp(v, -farOutside, farOutside);
}

double pixelXExact(const Raster& raster, double x) {
    return x * (raster.width - 1) / (logicalWidth - 1);
}
double pixelYExact(const Raster& raster, double y) {
    return (logicalHeight - 1 - y) * (raster.height - 1) / (logicalHeight - 1);
}

// Liang-Barsky clipping of the segment to the closed box 0...maxX, 0...maxY.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double maxX, double maxY) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, maxX - x0, y0, maxY - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const double ox = x0, oy = y0;
    if (t1 < 1.0) x1 = ox + t1 * dx, y1 = oy + t1 * dy;
    if (t0 > 0.0) x0 = ox + t0 * dx, y0 = oy + t0 * dy;
    return true;
}

void drawGlyphs(Raster& raster, int left, int top, std::string_view text, int colour) {
    const int width = raster.width, height = raster.height;
    std::uint8_t* page = raster.pages[raster.drawPage];
    const auto value = static_cast<std::uint8_t>(colour);
    int cellLeft = left;
    for (const char ch : text) {
        if (cellLeft >= width) break;
        if (cellLeft > -glyphWidth) {
            const std::uint8_t* rows = glyphRows(static_cast<unsigned char>(ch));
            for (int r = 0; r < glyphHeight; ++r) {
                const int py = top + r;
                if (py < 0 || py >= height || rows[r] == 0) continue;
                std::uint8_t* row = page + py * width;
                for (int c = 0; c < glyphWidth; ++c) {
                    const int px = cellLeft + c;
                    if ((rows[r] >> c & 1) != 0 && px >= 0 && px < width) row[px] = value;
                }
            }
        }
        cellLeft += glyphWidth;
    }
}

}  // namespace

void openRaster(Raster& raster, int width, int height) {
    // Any other size would be a caller's mistake; the window sizes below keep
    // every page inside its storage.
    assert(isWindowSize(width, height));
    if (!isWindowSize(width, height)) width = 800, height = 600;
    raster.width = width;
    raster.height = height;
    // Only the part of each page that this size uses is ever drawn or shown.
    clearPage(raster, 0);
    clearPage(raster, 1);
    loadDefaultPalette(raster);
}

void setPaletteEntry(Raster& raster, int entry, std::uint32_t packed6bit) {
    if (entry < 0 || entry > 255) return;
    const std::uint32_t value = packed6bit & 0x3F3F3Fu;
    if (raster.palette[entry] == value) return;
    raster.palette[entry] = value;
    ++raster.paletteGeneration;
}

void paletteRgb(const Raster& raster, int entry, std::uint8_t rgb[3]) {
    const std::uint32_t packed = raster.palette[entry & 0xFF];
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<std::uint8_t>((packed >> (8 * k) & 0x3F) * 255 / 63);
}

void clearPage(Raster& raster, int page) {
    std::memset(raster.pages[page & 1], 0, static_cast<std::size_t>(raster.width) * raster.height);
}

int pixelX(const Raster& raster, double x) {
    return static_cast<int>(std::lround(pixelXExact(raster, clampFar(x))));
}

int pixelY(const Raster& raster, double y) {
    return static_cast<int>(std::lround(pixelYExact(raster, clampFar(y))));
}

void plotPixel(Raster& raster, double x, double y, int colour) {
    if (std::isnan(x) || std::isnan(y)) return;
    const int px = pixelX(raster, x), py = pixelY(raster, y);
    if (px < 0 || py < 0 || px >= raster.width || py >= raster.height) return;
    raster.pages[raster.drawPage][py * raster.width + px] = static_cast<std::uint8_t>(colour);
}

void drawLine(Raster& raster, double x0, double y0, double x1, double y1, int colour) {
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
    double ax = pixelXExact(raster, clampFar(x0)), ay = pixelYExact(raster, clampFar(y0));
    double bx = pixelXExact(raster, clampFar(x1)), by = pixelYExact(raster, clampFar(y1));
    const int width = raster.width, height = raster.height;
    // Clip only what reaches beyond the rounding margin of the border pixels.
    const double maxX = width - 0.5, maxY = height - 0.5;
    const bool inside = ax > -0.5 && ay > -0.5 && bx > -0.5 && by > -0.5 && ax < maxX &&
                        ay < maxY && bx < maxX && by < maxY;
    if (!inside && !clipSegment(ax, ay, bx, by, width - 1, height - 1)) return;

    // Integer Bresenham between the nearest pixels of the two ends.
    int px = static_cast<int>(std::lround(ax)), py = static_cast<int>(std::lround(ay));
    const int qx = static_cast<int>(std::lround(bx)), qy = static_cast<int>(std::lround(by));
    const int dx = std::abs(qx - px), dy = -std::abs(qy - py);
    const int sx = px < qx ? 1 : -1, sy = py < qy ? width : -width;
    const int stepY = py < qy ? 1 : -1;
    std::uint8_t* page = raster.pages[raster.drawPage];
    const auto value = static_cast<std::uint8_t>(colour);
    int offset = py * width + px;
    int error = dx + dy;
    const int total = width * height;
    for (;;) {
        // Clipped ends round onto the border, never beyond it; the check
        // keeps a rounding slip from writing outside the page all the same.
        if (static_cast<unsigned>(offset) < static_cast<unsigned>(total)) page[offset] = value;
        if (px == qx && py == qy) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            px += sx;
            offset += sx;
        }
        if (twice <= dx) {
            error += dx;
            py += stepY;
            offset += sy;
        }
    }
}

void drawText(Raster& raster, double x, double y, std::string_view text, int colour) {
    if (std::isnan(x) || std::isnan(y)) return;
    drawGlyphs(raster, pixelX(raster, x), pixelY(raster, y), text, colour);
}

void printAtCell(Raster& raster, int row, int column, std::string_view text, int colour,
                 int background) {
    const int top = (row - 1) * glyphHeight, left = (column - 1) * glyphWidth;
    if (top >= raster.height || top <= -glyphHeight) return;
    const int rowFrom = std::max(top, 0), rowTo = std::min(top + glyphHeight, raster.height);
    const long long right = left + static_cast<long long>(text.size()) * glyphWidth;
    const int columnFrom = std::max(left, 0);
    const int columnTo = static_cast<int>(std::min<long long>(right, raster.width));
    if (columnFrom < columnTo) {
        std::uint8_t* page = raster.pages[raster.drawPage];
        for (int r = rowFrom; r < rowTo; ++r)
            std::memset(page + r * raster.width + columnFrom, background, columnTo - columnFrom);
    }
    drawGlyphs(raster, left, top, text, colour);
}

int captureWindow(const Raster& raster, int page, std::uint8_t* out, int capacity) {
    const int pixels = raster.width * raster.height;
    if (capacity < 4 + pixels) return 0;
    const int widthField = raster.width * 8 + 1;
    out[0] = static_cast<std::uint8_t>(widthField & 0xFF);
    out[1] = static_cast<std::uint8_t>(widthField >> 8);
    out[2] = static_cast<std::uint8_t>(raster.height & 0xFF);
    out[3] = static_cast<std::uint8_t>(raster.height >> 8);
    std::memcpy(out + 4, raster.pages[page & 1], pixels);
    return 4 + pixels;
}

bool copyBackBitmap(Raster& raster, const std::uint8_t* bitmap, int size) {
    if (bitmap == nullptr || size < 4) return false;
    const int widthField = bitmap[0] | bitmap[1] << 8;
    const int height = bitmap[2] | bitmap[3] << 8;
    if (widthField != raster.width * 8 + 1 || height != raster.height) return false;
    const int pixels = raster.width * raster.height;
    if (size != 4 + pixels) return false;
    std::memcpy(raster.pages[raster.drawPage], bitmap + 4, pixels);
    return true;
}

void flipPages(Raster& raster) {
    raster.shownPage = raster.drawPage;
    raster.drawPage = 1 - raster.drawPage;
}

}  // namespace vok
