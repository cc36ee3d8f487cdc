/*
 * Tests how the plot reaches an SDL window: the window position packed into one signed 32-bit
 * value, SDL events turned into a queue of plot keys plus wheel, button and pointer state in a
 * PlotInput, the raster's shown page converted through its palette into ARGB pixels, and which
 * video drivers count as showing a window. The pure functions get hand-built SDL_Event values
 * addressed to window 7. SdlPlotDevice itself runs on SDL's dummy video driver, which the fixture
 * sets before each test and removes after it, and it receives its events through SDL_PushEvent.
 */
#include "platform/sdl_plot_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vok;

namespace {

// Window id that the pure translation tests use as their own; events for any other id must be
// ignored.
constexpr std::uint32_t ourWindow = 7;

// Builds a pressed key carrying the key code, the scancode and the modifiers, since Num Lock
// changes what some keypad keys give.
SDL_Event keyDown(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE,
                  std::uint32_t windowId = ourWindow) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowId;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

// The zero-initialized event keeps the last byte of the text field zero, and strncpy never writes
// it, so the text stays terminated.
SDL_Event textInput(const char* text, std::uint32_t windowId = ourWindow) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = windowId;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    return event;
}

SDL_Event windowEvent(SDL_WindowEventID id, std::uint32_t windowId = ourWindow) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = id;
    return event;
}

// SDL_MOUSEWHEEL_FLIPPED marks a device that reports y inverted; the translation turns it back.
SDL_Event wheel(int y, bool flipped = false) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = ourWindow;
    event.wheel.y = y;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

SDL_Event button(Uint8 which, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = ourWindow;
    event.button.button = which;
    return event;
}

// Traced: (-8, 100) packs as 100*65536 + 0xFFF8 = 6553600 + 65528 = 6619128, and (5, -3) as
// -3*65536 + 5 = -196603; unpacking sign-extends each 16-bit half back.
TEST(PlotWindowPosition, PacksYHighAndXLowAsSigned16BitValues) {
    const struct {
        int x, y;
        std::int32_t packed;
    } cases[] = {{-8, 100, 6619128}, {848, 400, 26215248}, {0, 0, 0}, {5, -3, -196603}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packed);
        EXPECT_EQ(packWindowPosition(c.x, c.y), c.packed);
        int x = 0, y = 0;
        unpackWindowPosition(c.packed, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// Esc and Enter give their character codes directly; other special keys give 255 with their code
// in extended, and so does the close box (107). Text input gives its ASCII character, or '?' for
// anything beyond ASCII.
TEST(PlotWindowEvents, KeysBecomeThePlotWindowsKeyCodes) {
    const struct {
        const char* name;
        SDL_Event event;
        int key, extended;
    } cases[] = {
        {"Esc", keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), 27, 0},
        {"left arrow", keyDown(SDLK_LEFT, SDL_SCANCODE_LEFT), 255, 75},
        {"right arrow", keyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT), 255, 77},
        {"keypad 5, Num Lock off", keyDown(SDLK_KP_5, SDL_SCANCODE_KP_5), 255, 76},
        {"keypad 5, Num Lock on", keyDown(SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM), 255, 76},
        {"Home", keyDown(SDLK_HOME, SDL_SCANCODE_HOME), 255, 71},
        {"keypad 4, Num Lock off", keyDown(SDLK_KP_4, SDL_SCANCODE_KP_4), 255, 75},
        {"Enter", keyDown(SDLK_RETURN, SDL_SCANCODE_RETURN), 13, 0},
        {"F1", keyDown(SDLK_F1, SDL_SCANCODE_F1), 255, 59},
        {"printable", textInput("g"), 'g', 0},
        {"plus", textInput("+"), '+', 0},
        {"beyond ASCII", textInput("\xC3\xA9"), '?', 0},
        {"close box", windowEvent(SDL_WINDOWEVENT_CLOSE), 255, 107},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlotInput input;
        translatePlotEvent(c.event, ourWindow, input);
        const PlotKey key = takeKey(input);
        EXPECT_EQ(key.key, c.key);
        EXPECT_EQ(key.extended, c.extended);
        // Each event yields exactly one key, so the queue is empty after it is taken.
        EXPECT_EQ(takeKey(input).key, 0);
    }
}

TEST(PlotWindowEvents, EventsWithoutAKeyOrForAnotherWindowGiveNone) {
    // A keydown for a plain character or for a keypad digit under Num Lock gives no key, because
    // its character follows as text input; every event for another window is dropped.
    const SDL_Event events[] = {
        keyDown(SDLK_g, SDL_SCANCODE_G),                  // arrives as text input instead
        keyDown(SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM),  // the digit comes as text input
        keyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, ourWindow + 1),
        textInput("x", ourWindow + 1),
        windowEvent(SDL_WINDOWEVENT_CLOSE, ourWindow + 1),
    };
    PlotInput input;
    for (const auto& event : events) translatePlotEvent(event, ourWindow, input);
    EXPECT_EQ(takeKey(input).key, 0);
}

// Keypad 5 with Num Lock on arrives as the key and then as the text "5": one
// key, the whole span. Its other digits and the main keyboard's 5 stay digits.
TEST(PlotWindowEvents, KeypadFiveIsTheWholeSpanWhateverNumLockSays) {
    PlotInput input;
    for (const SDL_Event& event :
         {keyDown(SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM), textInput("5"),
          keyDown(SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NUM), textInput("4"),
          keyDown(SDLK_5, SDL_SCANCODE_5), textInput("5"), keyDown(SDLK_KP_5, SDL_SCANCODE_KP_5),
          keyDown(SDLK_5, SDL_SCANCODE_5), textInput("5")})
        translatePlotEvent(event, ourWindow, input);
    // Traced: keypad 5 with Num Lock gives {255,76} and its text "5" is swallowed; keypad 4 gives
    // nothing on keydown and '4' from its text; the main 5 gives only its text; keypad 5 without
    // Num Lock gives {255,76}; the last main 5 again gives only its text.
    const int expected[][2] = {{255, 76}, {'4', 0}, {'5', 0}, {255, 76}, {'5', 0}};
    for (const auto& want : expected) {
        const PlotKey key = takeKey(input);
        EXPECT_EQ(key.key, want[0]);
        EXPECT_EQ(key.extended, want[1]);
    }
    EXPECT_EQ(takeKey(input).key, 0);
}

TEST(PlotWindowEvents, KeysQueueInOrderUpToTheirCapacity) {
    PlotInput input;
    translatePlotEvent(textInput("ab"), ourWindow, input);
    // "ab" queues two keys; the 100 z's that follow overflow the queue, and the keys beyond
    // keyCapacity are dropped rather than the earliest ones.
    for (int k = 0; k < 100; ++k) translatePlotEvent(textInput("z"), ourWindow, input);
    EXPECT_EQ(takeKey(input).key, 'a');
    EXPECT_EQ(takeKey(input).key, 'b');
    int queued = 0;
    while (takeKey(input).key != 0) ++queued;
    // a and b came out first, so exactly keyCapacity - 2 z's were kept.
    EXPECT_EQ(queued, PlotInput::keyCapacity - 2);
}

TEST(PlotWindowEvents, WheelRunsUpAwayFromTheUserAndClicksAreLatched) {
    PlotInput input;
    translatePlotEvent(wheel(1), ourWindow, input);
    translatePlotEvent(wheel(2), ourWindow, input);
    translatePlotEvent(wheel(1, true), ourWindow,
                       input);  // "natural" scrolling reports it inverted
    // 1 + 2 - 1 = 2: the flipped step counts negatively.
    EXPECT_EQ(input.wheel, 2);
    translatePlotEvent(button(SDL_BUTTON_LEFT, true), ourWindow, input);
    translatePlotEvent(button(SDL_BUTTON_LEFT, false), ourWindow, input);
    // A press and release between two reads leave leftDown false, but the latched leftPressed
    // keeps the click.
    EXPECT_FALSE(input.leftDown);
    EXPECT_TRUE(input.leftPressed);
    EXPECT_FALSE(input.rightPressed);
    translatePlotEvent(windowEvent(SDL_WINDOWEVENT_ENTER), ourWindow, input);
    EXPECT_TRUE(input.pointerInside);
    translatePlotEvent(windowEvent(SDL_WINDOWEVENT_LEAVE), ourWindow, input);
    EXPECT_FALSE(input.pointerInside);
}

TEST(PlotWindowPicture, ShownPageIsConvertedThroughThePalette) {
    auto raster = std::make_unique<Raster>();
    openRaster(*raster, 512, 384);
    // Only the shown page is converted: pixel 2, written on the draw page, comes out black.
    raster->pages[raster->shownPage][0] = 7;
    raster->pages[raster->shownPage][1] = 12;
    raster->pages[raster->drawPage][2] = 15;  // not shown
    setPaletteEntry(*raster, 12, 0x3F3300);
    std::uint32_t argb[256];
    paletteToArgb(*raster, argb);
    std::vector<std::uint32_t> pixels(512 * 384);
    convertShownPage(*raster, argb, pixels.data());
    // Entry 7 is never set here, so 0xFFAAAAAA is what the raster's starting palette gives it.
    // Entry 12, set to 0x3F3300, becomes 0xFF00CEFF: the low byte goes to red and the high byte to
    // blue, and each component v maps to v*255/63 rounded down (0x33 = 51 gives 206 = 0xCE, 0x3F
    // gives 0xFF).
    EXPECT_EQ(pixels[0], 0xFFAAAAAAu);
    EXPECT_EQ(pixels[1], 0xFF00CEFFu);
    EXPECT_EQ(pixels[2], 0xFF000000u);
}

// A device on SDL's dummy video driver: a real SDL window without a display.
class SdlPlotDeviceTest : public testing::Test {
  protected:
    // The dummy driver lets open succeed without a display; TearDown removes the variable so that
    // it does not outlast the test.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_VIDEODRIVER"); }
};

TEST_F(SdlPlotDeviceTest, WithoutAVideoDriverTheWindowDoesNotOpen) {
    // A driver name SDL does not know makes open fail, and the device must then answer with no key
    // and an invalid mouse reading.
    setenv("SDL_VIDEODRIVER", "no-such-display", 1);
    SdlPlotDevice device;
    EXPECT_FALSE(device.open(800, 600, 0));
    EXPECT_EQ(device.pollKey().key, 0);
    EXPECT_FALSE(device.readMouse().valid);
}

TEST_F(SdlPlotDeviceTest, PresentsTheShownPageAndRecoloursItOnAPaletteChange) {
    SdlPlotDevice device;
    ASSERT_TRUE(device.open(640, 480, 0)) << SDL_GetError();
    auto raster = std::make_unique<Raster>();
    openRaster(*raster, 640, 480);
    // Pixel (20, 10) of a row-major page 640 pixels wide.
    raster->pages[raster->shownPage][640 * 10 + 20] = 6;
    setPaletteEntry(*raster, 6, 0x2C2C2C);
    device.present(*raster);
    // 0x2C = 44 gives 44*255/63 = 178 = 0xB2 in each channel.
    EXPECT_EQ(device.presentedPixels()[640 * 10 + 20], 0xFFB2B2B2u);
    // Saving the curves darkens entry 6 without a redraw: the window follows
    // while the plot window waits for keys.
    setPaletteEntry(*raster, 6, 0x202020);
    // pollKey alone, with no further present, must pick up the changed entry and recolour the
    // window: 0x20 = 32 gives 129 = 0x81.
    device.pollKey();
    EXPECT_EQ(device.presentedPixels()[640 * 10 + 20], 0xFF818181u);
    device.close();
}

TEST_F(SdlPlotDeviceTest, DeliversKeysWheelAndCloseBoxOfItsOwnWindow) {
    SdlPlotDevice device;
    ASSERT_TRUE(device.open(512, 384, 0)) << SDL_GetError();
    device.setTitle("probe.s1p");
    const std::uint32_t id = device.windowId();
    SDL_Event events[] = {keyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, id),
                          textInput("d", id), windowEvent(SDL_WINDOWEVENT_CLOSE, id)};
    // These go through SDL's own event queue, addressed to the device's real window id, so the
    // device's filtering by window is exercised too.
    for (auto& event : events) SDL_PushEvent(&event);
    SDL_Event up = wheel(1);
    up.wheel.windowID = id;
    SDL_PushEvent(&up);
    SDL_PushEvent(&up);

    PlotKey key = device.pollKey();
    EXPECT_EQ(key.key, 255);
    EXPECT_EQ(key.extended, 77);
    EXPECT_EQ(device.pollKey().key, 'd');
    // Two pushed wheel steps of 1 add up to 2.
    EXPECT_EQ(device.readMouse().wheel, 2);
    // The close box is still queued behind 'd' as a key; discardKeys drops it.
    device.discardKeys();  // the close box waits no longer
    EXPECT_EQ(device.pollKey().key, 0);

    // Reopening at another size starts the wheel afresh.
    ASSERT_TRUE(device.open(800, 600, 0));
    EXPECT_EQ(device.readMouse().wheel, 0);
}

TEST_F(SdlPlotDeviceTest, OpensWhereItIsToldAndReportsItsPosition) {
    SdlPlotDevice device;
    // The position is passed in packed form, and position() must return the same packed value,
    // 80*65536 + 120.
    ASSERT_TRUE(device.open(640, 480, packWindowPosition(120, 80)));
    EXPECT_EQ(device.position(), packWindowPosition(120, 80));
}

}  // namespace

// Without a display SDL falls back to drivers whose windows nobody sees; they
// count only when SDL_VIDEODRIVER asks for them by name.
TEST(PlotWindowDisplay, DriversThatShowNothingCountOnlyWhenAskedForByName) {
    // A request names a driver when one entry of its comma-separated list matches it in any letter
    // case, with spaces after a comma allowed ("x11, dummy") but not as a prefix ("dummyx"). An
    // unset, empty or different request leaves offscreen, dummy and evdev counting as showing
    // nothing.
    const struct {
        const char* driver;
        const char* requested;
        bool shows;
    } cases[] = {
        {"x11", nullptr, true},           {"wayland", nullptr, true},
        {"KMSDRM", nullptr, true},        {"x11", "offscreen", true},
        {"offscreen", nullptr, false},    {"dummy", nullptr, false},
        {"evdev", nullptr, false},        {"offscreen", "", false},
        {"offscreen", "x11", false},      {"offscreen", "offscreen", true},
        {"offscreen", "OFFSCREEN", true}, {"dummy", "x11, dummy", true},
        {"dummy", "dummyx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " / " + (c.requested ? c.requested : "unset"));
        EXPECT_EQ(videoDriverShowsWindows(c.driver, c.requested), c.shows);
    }
}
