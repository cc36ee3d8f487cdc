// What the plot window needs from a real window on the desktop: open it at a
// size, present the raster's shown page through its palette, report keys and
// the mouse, and tell where it is. The SDL2 backend implements it; tests use a
// scripted one.
#pragma once

#include <cstdint>
#include <string_view>

#include "plot/raster.h"

// A key as the plot window reads it: `key` is the character (27 Esc), or 255 for
// an extended key whose code is in `extended` (75 left, 76 keypad 5, 77 right,
// 107 window close). key 0: no key waiting.
struct PlotKey {
    int key = 0;
    int extended = 0;
};

// A window's top-left corner packed as (y << 16) | (x & 0xFFFF), both signed
// 16-bit, as the devices take and report it and vok.ini stores it.
inline std::int32_t packWindowPosition(int x, int y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(y) << 16 |
                                     (static_cast<std::uint32_t>(x) & 0xFFFFu));
}
inline void unpackWindowPosition(std::int32_t packed, int& x, int& y) {
    x = static_cast<std::int16_t>(packed & 0xFFFF);
    y = packed >> 16;
}

struct PlotMouse {
    bool valid = false;  // false while the pointer is outside the window
    int wheel = 0;       // running wheel position, away from the user counts up
    bool left = false;   // buttons down now
    bool right = false;
};

class PlotDevice {
public:
    virtual ~PlotDevice() = default;
    // Opens (or reopens) the window at a pixel size; position 0 leaves it where
    // the desktop puts it, otherwise a packed position (y high, x low 16 bits).
    virtual bool open(int width, int height, std::int32_t packedPosition) = 0;
    virtual void close() = 0;
    virtual void present(const Raster& raster) = 0;
    virtual void setTitle(std::string_view title) = 0;
    virtual PlotKey pollKey() = 0;
    virtual void discardKeys() = 0;
    virtual PlotMouse readMouse() = 0;
    virtual std::int32_t position() = 0;  // packed top-left corner now
};
