// The P key in the real plot window: the built program in a terminal (tmux),
// its window on a virtual X display (Xvfb, with and without -noreset), the key
// typed into the window as the X server delivers a user's key. The tests skip
// where Xvfb or tmux is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_reading.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_terminal.h"
#include "tests/vok/plot_x_client.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

constexpr std::uint32_t keysymP = 0x70, keysymEscape = 0xFF1B;

TEST(PictureWindow, PInTheRealWindowWritesThePictureBesideTheMeasurement) {
    const std::string xvfb = xtest::xvfbPath();
    const std::string tmux = TmuxTerminal::program();
    if (xvfb.empty() || tmux.empty()) GTEST_SKIP() << "Xvfb or tmux is not installed";

    for (const bool noReset : {false, true}) {
        SCOPED_TRACE(noReset ? "Xvfb -noreset" : "Xvfb");
        xtest::Server server(xvfb, noReset);
        ASSERT_TRUE(server.running()) << "Xvfb did not start";

        TempDir dir;
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
        std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
        MeasurementPlan plan;
        ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
        TmuxTerminal terminal(tmux, dir.path());
        // Under the sanitizers, the X libraries keep allocations to the end
        // that LeakSanitizer cannot tell from the program's own.
        const char* options = std::getenv("ASAN_OPTIONS");
        terminal.start(
            dir.path(), {"probe.s1p"},
            {"-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + server.display(),
             "ASAN_OPTIONS=" + std::string(options ? options : "") + ":detect_leaks=0"});
        ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();

        // A click on the results (X10 mouse report: press and release at
        // column 5, row 3) opens the plot window on plot 1.
        const std::string press =
            std::string("\033[M") + char(32 + 0) + char(32 + 5) + char(32 + 3);
        const std::string release =
            std::string("\033[M") + char(32 + 3) + char(32 + 5) + char(32 + 3);
        terminal.keys({"-l", press + release});
        // The window shown, through a connection of its own each time; 0 while
        // there is none.
        const auto window = [&server]() -> std::uint32_t {
            xtest::Connection x(server.socketPath());
            const auto windows = x.shownWindows();
            return windows.size() == 1 ? windows[0] : 0;
        };
        const auto typeKey = [&server](std::uint32_t target, std::uint32_t keysym) {
            xtest::Connection x(server.socketPath());
            return x.typeKey(target, keysym);
        };
        ASSERT_TRUE(TmuxTerminal::waitUntil([&] { return window() != 0; }));
        // Keys are typed until the picture appears, as the window may still
        // be setting up its renderer.
        const std::string picture = dir.file("probe-1.png");
        EXPECT_TRUE(TmuxTerminal::waitUntil(
            [&] {
                typeKey(window(), keysymP);
                return TmuxTerminal::waitUntil([&] { return fileExists(picture); }, 1);
            },
            15));
        const PngPicture png = readPngFile(picture);
        ASSERT_TRUE(png.ok) << png.problem;
        EXPECT_EQ(png.width, 800u);  // the window of the start settings
        EXPECT_EQ(png.height, 600u);
        // The window's first look is what vok --png draws of the file on the
        // same settings (none, the first time round): size, grid and all.
        const ProgramRun drawn =
            runProgram(dir.file("vok"), {"--png", "probe.s1p", "drawn.png"}, dir.path());
        ASSERT_EQ(drawn.exitCode, 0) << drawn.standardError;
        EXPECT_EQ(pictureDifference(png, readPngFile(dir.file("drawn.png"))), "");

        // Esc closes the window, Esc in the panel ends the program.
        EXPECT_TRUE(typeKey(window(), keysymEscape));
        EXPECT_TRUE(TmuxTerminal::waitUntil([&] { return window() == 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        terminal.keys({"Escape"});
        EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    }
}

// The whole frequency span comes back with Home, and with keypad 5 whether
// Num Lock is on or off, in the real window on a virtual display: the keys
// are pressed through the server's own keyboard (XTEST), so that Num Lock is
// the server's. What the window shows is read through P: the picture after
// the key is the one of the window as it opened, the narrowed one is not.
TEST(PictureWindow, HomeAndKeypadFiveBringTheWholeSpanBackWhateverNumLockSays) {
    const std::string xvfb = xtest::xvfbPath();
    const std::string tmux = TmuxTerminal::program();
    if (xvfb.empty() || tmux.empty()) GTEST_SKIP() << "Xvfb or tmux is not installed";
    constexpr std::uint32_t keysymLeft = 0xFF51, keysymRight = 0xFF53, keysymHome = 0xFF50,
                            keysymKeypadFive = 0xFFB5, keysymNumLock = 0xFF7F;

    xtest::Server server(xvfb, true);
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    TempDir dir;
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    MeasurementPlan plan;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    TmuxTerminal terminal(tmux, dir.path());
    const char* options = std::getenv("ASAN_OPTIONS");
    terminal.start(dir.path(), {"probe.s1p"},
                   {"-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "DISPLAY=" + server.display(),
                    "ASAN_OPTIONS=" + std::string(options ? options : "") + ":detect_leaks=0"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    terminal.keys({"-l", std::string("\033[M") + char(32) + char(37) + char(35) +
                             std::string("\033[M") + char(35) + char(37) + char(35)});
    const auto window = [&server]() -> std::uint32_t {
        xtest::Connection x(server.socketPath());
        const auto windows = x.shownWindows();
        return windows.size() == 1 ? windows[0] : 0;
    };
    ASSERT_TRUE(TmuxTerminal::waitUntil([&] { return window() != 0; }));
    const auto typeKey = [&](std::uint32_t keysym) {
        xtest::Connection x(server.socketPath());
        return x.typeKey(window(), keysym);
    };
    const auto pressKey = [&](std::uint32_t keysym) {
        xtest::Connection x(server.socketPath());
        return x.pressKey(window(), keysym);
    };
    const auto numLockOn = [&] {
        xtest::Connection x(server.socketPath());
        return x.numLockOn();
    };
    // What the window shows, written by P (typed until the picture appears,
    // as the window may still be setting up its renderer).
    const std::string picturePath = dir.file("probe-1.png");
    const auto shown = [&] {
        std::filesystem::remove(picturePath);
        EXPECT_TRUE(TmuxTerminal::waitUntil(
            [&] {
                typeKey(keysymP);
                return TmuxTerminal::waitUntil([&] { return fileExists(picturePath); }, 1);
            },
            15));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // renamed into place whole
        return readFileText(picturePath);
    };
    const std::string whole = shown();
    ASSERT_TRUE(readPngFile(picturePath).ok);

    const struct {
        const char* name;
        std::uint32_t keysym;
        bool numLock;
    } cases[] = {{"Home", keysymHome, false},
                 {"keypad 5, Num Lock off", keysymKeypadFive, false},
                 {"keypad 5, Num Lock on", keysymKeypadFive, true},
                 {"Home, Num Lock on", keysymHome, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (numLockOn() != c.numLock) {
            ASSERT_TRUE(pressKey(keysymNumLock));
        }
        ASSERT_EQ(numLockOn(), c.numLock);
        ASSERT_TRUE(typeKey(keysymLeft));
        ASSERT_TRUE(typeKey(keysymRight));
        EXPECT_FALSE(shown() == whole) << "the span did not narrow";
        ASSERT_TRUE(pressKey(c.keysym));
        EXPECT_TRUE(shown() == whole) << "the whole span did not come back";
    }

    EXPECT_TRUE(typeKey(keysymEscape));
    EXPECT_TRUE(TmuxTerminal::waitUntil([&] { return window() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
}

}  // namespace
