// The plot window on the desktop through SDL2: a window at the raster's pixel
// size that shows the raster's shown page through its palette, and SDL's
// keyboard, mouse and window events turned into the plot window's key codes
// and mouse readings.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "plot/plot_device.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace vok {

// ARGB8888 colour of every palette entry (alpha opaque).
void paletteToArgb(const Raster& raster, std::uint32_t argb[256]);
// The shown page as ARGB8888 pixels, row by row (width * height values).
void convertShownPage(const Raster& raster, const std::uint32_t argb[256], std::uint32_t* out);

// Keys and mouse state collected from SDL events between two readings.
struct PlotInput {
    static constexpr int keyCapacity = 64;
    PlotKey keys[keyCapacity];
    int keyHead = 0, keyCount = 0;
    int wheel = 0;  // running position, away from the user counts up
    bool leftDown = false, rightDown = false;
    bool leftPressed = false, rightPressed = false;  // went down since the last reading
    bool pointerInside = false;
    bool exposed = false;  // the window needs its picture again
    // Keypad 5 went down: the text "5" that Num Lock makes of it comes next.
    bool keypadFiveText = false;
};

// Adds what one SDL event means for the plot window to `input`. Keypad keys
// count as the cursor keys only while Num Lock is off; with it on they arrive
// as their digits through text input.
void translatePlotEvent(const SDL_Event& event, std::uint32_t windowId, PlotInput& input);
PlotKey takeKey(PlotInput& input);

// Whether SDL's video driver `driver` shows windows to the user. The offscreen
// and dummy drivers, where SDL falls back to without a display, show nothing:
// they count only when SDL_VIDEODRIVER (`requested`, null when unset; a
// comma-separated list) names them.
bool videoDriverShowsWindows(std::string_view driver, const char* requested);

class SdlPlotDevice final : public PlotDevice {
  public:
    SdlPlotDevice() = default;
    SdlPlotDevice(const SdlPlotDevice&) = delete;
    SdlPlotDevice& operator=(const SdlPlotDevice&) = delete;
    ~SdlPlotDevice() override;

    // False when SDL cannot start a video driver that shows windows (no
    // display) or cannot make the window. Opened again (a new size), the
    // window and its renderer are made anew on the running video subsystem.
    bool open(int width, int height, std::int32_t packedPosition) override;
    // Closes the window; the connection to the display stays for the next one.
    void close() override;
    // Closes the window and the video subsystem (the connection to the
    // display): when the plot window has handed control back to the panel.
    void endVideo();
    // Shows raster.shownPage; the device keeps watching that raster's palette
    // and shows it again, recoloured, when an entry changes while it waits.
    void present(const Raster& raster) override;
    void setTitle(std::string_view title) override;
    PlotKey pollKey() override;
    void discardKeys() override;
    PlotMouse readMouse() override;
    std::int32_t position() override;

    // SDL's id of the window (0 while closed), for events made up by tests.
    std::uint32_t windowId() const { return windowId_; }
    // The ARGB picture last handed to SDL, width * height pixels.
    const std::uint32_t* presentedPixels() const { return pixels_.data(); }

  private:
    void pumpEvents();
    void showAgainIfNeeded();
    void upload(const Raster& raster);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool videoStarted_ = false;
    int textureWidth_ = 0, textureHeight_ = 0;
    std::uint32_t windowId_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::uint32_t argb_[256] = {};
    const Raster* presented_ = nullptr;
    std::uint32_t presentedGeneration_ = 0;
    int presentedPage_ = 0;
    PlotInput input_;
};

}  // namespace vok
