// What the plot window needs from a real window on the desktop: open it at a
// size, present the raster's shown page through its palette, report keys and
// the mouse, and tell where it is. The SDL2 backend implements it; tests use a
// scripted one.
#pragma once

#include <cstdint>
#include <string_view>

#include "plot/raster.h"

namespace vok {

// A key as the plot window reads it: `key` is the character, or
// PlotKeyCode::extended for a key whose code is in `extended`. key 0: no key
// waiting.
struct PlotKey {
    int key = 0;
    int extended = 0;
};

// Values of PlotKey::key that are no printable character.
struct PlotKeyCode {
    static constexpr int none = 0;
    static constexpr int backspace = 8, tab = 9, enter = 13, escape = 27;
    static constexpr int extended = 255;  // the key's code is in PlotKey::extended
};

// Codes of the extended keys (PlotKey::extended): the second byte of the PC
// keyboard's two-byte key codes, and 107 for the window's close box.
struct ExtendedKeyCode {
    static constexpr int f1 = 59;  // F2, F3, ... follow
    static constexpr int home = 71, up = 72, pageUp = 73;
    static constexpr int left = 75, keypadFive = 76, right = 77;
    static constexpr int end = 79, down = 80, pageDown = 81, insert = 82, del = 83;
    static constexpr int windowClose = 107;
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

}  // namespace vok
