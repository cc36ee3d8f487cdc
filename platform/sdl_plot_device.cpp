// SDL2 backend of the plot window.
#include "platform/sdl_plot_device.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/sdl_library.h"

namespace vok {

namespace {

// Only called while the library is loaded: open() checks it first.
const SdlLibrary& sdl() {
    return *sdlLibrary();
}

// A ring buffer: keyHead is the oldest key and keyCount is how many are held. A new key goes at
// (head + count) mod capacity; with keyCapacity 8, head 6 and count 3, that is slot 1. Plain keys
// leave extended at 0.
void pushKey(PlotInput& input, int key, int extended = 0) {
    // A full queue drops the newest keys: the plot window discards piled-up
    // keys after each one anyway.
    if (input.keyCount == PlotInput::keyCapacity) return;
    const int slot = (input.keyHead + input.keyCount) % PlotInput::keyCapacity;
    input.keys[slot] = PlotKey{key, extended};
    ++input.keyCount;
}

// Extended code of a keypad key with Num Lock off; 0 for other keys.
int keypadCursorCode(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_KP_7:
            return ExtendedKeyCode::home;
        case SDL_SCANCODE_KP_8:
            return ExtendedKeyCode::up;
        case SDL_SCANCODE_KP_9:
            return ExtendedKeyCode::pageUp;
        case SDL_SCANCODE_KP_4:
            return ExtendedKeyCode::left;
        case SDL_SCANCODE_KP_6:
            return ExtendedKeyCode::right;
        case SDL_SCANCODE_KP_1:
            return ExtendedKeyCode::end;
        case SDL_SCANCODE_KP_2:
            return ExtendedKeyCode::down;
        case SDL_SCANCODE_KP_3:
            return ExtendedKeyCode::pageDown;
        case SDL_SCANCODE_KP_0:
            return ExtendedKeyCode::insert;
        case SDL_SCANCODE_KP_PERIOD:
            return ExtendedKeyCode::del;
        default:
            return 0;
    }
}

// Keypad keys are matched by scancode (physical position). The other keys are matched by sym, the
// keycode of the current layout.
void translateKeyDown(const SDL_KeyboardEvent& key, PlotInput& input) {
    const SDL_Scancode scancode = key.keysym.scancode;
    // Any other key clears the mark, so only a text "5" arriving right after keypad 5 is
    // swallowed.
    input.keypadFiveText = false;
    // Keypad 5 is the whole span whatever Num Lock says: with Num Lock on, the
    // "5" that follows as text input is not a key of its own.
    if (scancode == SDL_SCANCODE_KP_5) {
        pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::keypadFive);
        input.keypadFiveText = true;
        return;
    }
    const int cursor = keypadCursorCode(scancode);
    if (cursor != 0) {
        // With Num Lock on the digit comes as text input.
        if ((key.keysym.mod & KMOD_NUM) == 0) pushKey(input, PlotKeyCode::extended, cursor);
        return;
    }
    switch (key.keysym.sym) {
        case SDLK_ESCAPE:
            pushKey(input, PlotKeyCode::escape);
            return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            pushKey(input, PlotKeyCode::enter);
            return;
        case SDLK_BACKSPACE:
            pushKey(input, PlotKeyCode::backspace);
            return;
        case SDLK_TAB:
            pushKey(input, PlotKeyCode::tab);
            return;
        case SDLK_LEFT:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::left);
            return;
        case SDLK_RIGHT:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::right);
            return;
        case SDLK_UP:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::up);
            return;
        case SDLK_DOWN:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::down);
            return;
        case SDLK_HOME:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::home);
            return;
        case SDLK_END:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::end);
            return;
        case SDLK_PAGEUP:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::pageUp);
            return;
        case SDLK_PAGEDOWN:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::pageDown);
            return;
        case SDLK_INSERT:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::insert);
            return;
        case SDLK_DELETE:
            pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::del);
            return;
        default:
            break;
    }
    // F1 to F10 become f1 plus their offset: F3 gives f1 + 2. F11, F12 and other keys push nothing
    // here.
    if (key.keysym.sym >= SDLK_F1 && key.keysym.sym <= SDLK_F10)
        pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::f1 + (key.keysym.sym - SDLK_F1));
    // Printable keys arrive as text input, in the keyboard's layout and case.
}

// The text is UTF-8. Bytes below 0x80 become their ASCII key. Each lead byte (0xC0 and above)
// gives one '?', and continuation bytes (0x80 to 0xBF) are skipped, so "é" (C3 A9) is one '?'.
void translateText(const char* text, PlotInput& input) {
    const bool keypadFive = input.keypadFiveText;
    input.keypadFiveText = false;
    if (keypadFive && std::string_view(text) == "5") return;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80)
            pushKey(input, byte);
        else if (byte >= 0xC0)
            pushKey(input, '?');  // a character beyond ASCII: an unknown key
    }
}

}  // namespace

// Any driver except the three named counts as showing windows. One of those three counts only when
// SDL_VIDEODRIVER names it in its comma-separated list. Spaces around each name are trimmed and
// the requested name is lowered, so "x11, Dummy" accepts driver "dummy".
bool videoDriverShowsWindows(std::string_view driver, const char* requested) {
    if (driver != "offscreen" && driver != "dummy" && driver != "evdev") return true;
    if (requested == nullptr) return false;
    std::string_view names(requested);
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name.size() == driver.size() &&
            std::equal(name.begin(), name.end(), driver.begin(), [](char a, char b) {
                // Only the requested name is lowered; the driver's name is compared as given.
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return true;
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return false;
}

// Each of the 256 palette entries becomes an opaque pixel for the ARGB8888 texture: alpha 0xFF,
// red in bits 16–23, green in 8–15, blue in 0–7.
void paletteToArgb(const Raster& raster, std::uint32_t argb[256]) {
    for (int entry = 0; entry < 256; ++entry) {
        std::uint8_t rgb[3];
        paletteRgb(raster, entry, rgb);
        argb[entry] =
            0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    }
}

// shownPage & 1 picks one of the two pages of one-byte palette indexes. out must hold width ×
// height pixels.
void convertShownPage(const Raster& raster, const std::uint32_t argb[256], std::uint32_t* out) {
    const std::uint8_t* page = raster.pages[raster.shownPage & 1];
    const int count = raster.width * raster.height;
    for (int i = 0; i < count; ++i) out[i] = argb[page[i]];
}

// Events whose window ID is not windowId are ignored. Wheel steps add up in input.wheel, negated
// when SDL reports a flipped direction, so one sign keeps one meaning.
void translatePlotEvent(const SDL_Event& event, std::uint32_t windowId, PlotInput& input) {
    switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.windowID == windowId) translateKeyDown(event.key, input);
            break;
        case SDL_TEXTINPUT:
            if (event.text.windowID == windowId) translateText(event.text.text, input);
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.windowID == windowId) {
                const int steps = event.wheel.y;
                input.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -steps : steps;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID == windowId) {
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                if (event.button.button == SDL_BUTTON_LEFT) {
                    input.leftDown = down;
                    // The press stays latched until readMouse clears it, even after the button is
                    // released.
                    input.leftPressed |= down;
                } else if (event.button.button == SDL_BUTTON_RIGHT) {
                    input.rightDown = down;
                    input.rightPressed |= down;
                }
            }
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != windowId) break;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    // The close box is queued as a key, so the window's key loop sees it in order
                    // with the other keys.
                    pushKey(input, PlotKeyCode::extended, ExtendedKeyCode::windowClose);
                    break;
                case SDL_WINDOWEVENT_ENTER:
                    input.pointerInside = true;
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    input.pointerInside = false;
                    break;
                // Marks the window for a fresh present at the end of the next pumpEvents.
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                    input.exposed = true;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

// An empty queue gives a default PlotKey.
PlotKey takeKey(PlotInput& input) {
    if (input.keyCount == 0) return PlotKey{};
    const PlotKey key = input.keys[input.keyHead];
    input.keyHead = (input.keyHead + 1) % PlotInput::keyCapacity;
    --input.keyCount;
    return key;
}

// Stops the video subsystem as well, not only the window.
SdlPlotDevice::~SdlPlotDevice() {
    endVideo();
}

// Any earlier window is closed first. The video subsystem is started once and kept across windows
// until endVideo. Every failure after it starts goes through endVideo, so nothing is left half
// made.
bool SdlPlotDevice::open(int width, int height, std::int32_t packedPosition) {
    close();
    if (sdlLibrary() == nullptr) return false;
    if (!videoStarted_) {
        // The program handles SIGINT and SIGTERM itself (saving its settings);
        // SDL must not turn them into window events.
        sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        videoStarted_ = true;
        // Without a display SDL falls back to a driver whose window nobody
        // sees, and that window would take the input from the panel.
        const char* driver = sdl().GetCurrentVideoDriver();
        if (!videoDriverShowsWindows(driver != nullptr ? driver : "",
                                     std::getenv("SDL_VIDEODRIVER"))) {
            endVideo();
            return false;
        }
    }
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    // 0 means no saved position; otherwise the value is one that position() packed.
    if (packedPosition != 0) unpackWindowPosition(packedPosition, x, y);
    window_ = sdl().CreateWindow("", x, y, width, height, SDL_WINDOW_SHOWN);
    // Each step runs only if the previous one succeeded, so a null texture_ covers all three
    // failures.
    if (window_ != nullptr) renderer_ = sdl().CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr)
        texture_ = sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture_ == nullptr) {
        endVideo();
        return false;
    }
    textureWidth_ = width;
    textureHeight_ = height;
    windowId_ = sdl().GetWindowID(window_);
    // Opaque black until the first present.
    pixels_.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
    input_ = PlotInput{};
    // No enter event comes when the pointer is already inside at opening, so the current focus is
    // read here.
    input_.pointerInside = sdl().GetMouseFocus() == window_;
    sdl().StartTextInput();
    // Events of an earlier window (a close box, keys) must not reach this one.
    sdl().FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return true;
}

// The video subsystem keeps running. presented_ is dropped so that no later pump reads a raster
// the caller may no longer have.
void SdlPlotDevice::close() {
    if (texture_ != nullptr) sdl().DestroyTexture(texture_);
    if (renderer_ != nullptr) sdl().DestroyRenderer(renderer_);
    if (window_ != nullptr) sdl().DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    presented_ = nullptr;
    windowId_ = 0;
}

void SdlPlotDevice::endVideo() {
    close();
    if (videoStarted_) sdl().QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

void SdlPlotDevice::upload(const Raster& raster) {
    if (texture_ == nullptr) return;
    if (raster.width != textureWidth_ || raster.height != textureHeight_) {
        // Not expected (the window is opened at the raster's size); show it
        // scaled rather than reading past either picture.
        sdl().DestroyTexture(texture_);
        texture_ = sdl().CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, raster.width, raster.height);
        if (texture_ == nullptr) return;
        textureWidth_ = raster.width;
        textureHeight_ = raster.height;
        pixels_.assign(static_cast<std::size_t>(raster.width) * raster.height, 0xFF000000u);
    }
    paletteToArgb(raster, argb_);
    convertShownPage(raster, argb_, pixels_.data());
    // A pitch of four bytes per ARGB8888 pixel.
    sdl().UpdateTexture(texture_, nullptr, pixels_.data(), textureWidth_ * 4);
    sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl().RenderPresent(renderer_);
    // The raster is kept by address and read again by showAgainIfNeeded, so it must stay alive
    // while it is the one presented.
    presented_ = &raster;
    presentedGeneration_ = raster.paletteGeneration;
    presentedPage_ = raster.shownPage;
}

void SdlPlotDevice::present(const Raster& raster) {
    upload(raster);
}

// A new palette generation or shown page means the picture is converted and uploaded again. A mere
// exposure re-presents the existing texture without converting anything.
void SdlPlotDevice::showAgainIfNeeded() {
    if (presented_ == nullptr || texture_ == nullptr) return;
    const bool changed = presented_->paletteGeneration != presentedGeneration_ ||
                         presented_->shownPage != presentedPage_;
    if (changed) {
        upload(*presented_);
    } else if (input_.exposed) {
        sdl().RenderCopy(renderer_, texture_, nullptr, nullptr);
        sdl().RenderPresent(renderer_);
    }
    input_.exposed = false;
}

void SdlPlotDevice::setTitle(std::string_view title) {
    if (window_ == nullptr) return;
    char text[512];
    // The title is cut to 511 bytes, leaving room for the ending zero.
    const std::size_t length = std::min(title.size(), sizeof text - 1);
    std::memcpy(text, title.data(), length);
    text[length] = '\0';
    sdl().SetWindowTitle(window_, text);
}

// Drains every pending event, then redraws if needed. Each input method calls it, so the window
// keeps answering while the program polls.
void SdlPlotDevice::pumpEvents() {
    if (window_ == nullptr) return;
    SDL_Event event;
    while (sdl().PollEvent(&event) != 0) translatePlotEvent(event, windowId_, input_);
    showAgainIfNeeded();
}

PlotKey SdlPlotDevice::pollKey() {
    pumpEvents();
    return takeKey(input_);
}

void SdlPlotDevice::discardKeys() {
    pumpEvents();
    // Drops every queued key, including those just pumped.
    input_.keyHead = 0;
    input_.keyCount = 0;
}

PlotMouse SdlPlotDevice::readMouse() {
    pumpEvents();
    PlotMouse mouse;
    mouse.valid = window_ != nullptr && input_.pointerInside;
    // The wheel is a running total since open, never reset here.
    mouse.wheel = input_.wheel;
    // A click shorter than the time between two readings still counts once.
    mouse.left = input_.leftDown || input_.leftPressed;
    mouse.right = input_.rightDown || input_.rightPressed;
    input_.leftPressed = input_.rightPressed = false;
    return mouse;
}

std::int32_t SdlPlotDevice::position() {
    // 0 without a window, the value open treats as no saved position.
    if (window_ == nullptr) return 0;
    int x = 0, y = 0;
    sdl().GetWindowPosition(window_, &x, &y);
    return packWindowPosition(x, y);
}

}  // namespace vok
