// The P key in the real plot window: the built program in a terminal (tmux),
// its window on a virtual X display (Xvfb, with and without -noreset), the key
// typed into the window through the X server's XTEST extension. The X
// libraries are opened at run time, so the tests need nothing at build time
// and skip where Xvfb, tmux or the libraries are missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_reading.h"
#include "tests/support/test_files.h"
#include "tools/measurement_writer.h"

using namespace vok;

namespace {

bool waitFor(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string firstProgram(std::initializer_list<const char*> candidates) {
    for (const char* candidate : candidates)
        if (::access(candidate, X_OK) == 0) return candidate;
    return "";
}

pid_t spawnQuietly(const std::vector<std::string>& words) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// A virtual X display of the test's own, ended with the object.
class VirtualDisplay {
  public:
    VirtualDisplay(const std::string& xvfb, bool noReset) {
        for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
            const int number = 200 + (::getpid() + attempt * 37) % 700;
            if (fileExists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            name_ = ":" + std::to_string(number);
            std::vector<std::string> words = {xvfb,           name_,       "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp"};
            if (noReset) words.push_back("-noreset");
            pid_ = spawnQuietly(words);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (pid_ > 0 && !waitFor([&] { return fileExists(socket); })) stop();
        }
    }
    ~VirtualDisplay() { stop(); }
    bool ready() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

  private:
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string name_;
};

// Keys typed into whatever window is under the pointer, through XTEST.
class FakeKeyboard {
  public:
    explicit FakeKeyboard(const std::string& display) {
        x11_ = ::dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW);
        if (x11_ == nullptr || xtst_ == nullptr) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(::dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(::dlsym(x11_, "XCloseDisplay"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(::dlsym(x11_, "XSync"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(
            ::dlsym(x11_, "XKeysymToKeycode"));
        key_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            ::dlsym(xtst_, "XTestFakeKeyEvent"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            ::dlsym(xtst_, "XTestFakeMotionEvent"));
        if (open_ && close_ && sync_ && keycode_ && key_ && motion_)
            display_ = open_(display.c_str());
    }
    ~FakeKeyboard() {
        if (display_ != nullptr) close_(display_);
        if (xtst_ != nullptr) ::dlclose(xtst_);
        if (x11_ != nullptr) ::dlclose(x11_);
    }
    bool ready() const { return display_ != nullptr; }
    // The pointer into the window (with no window manager, keys go to the
    // window under it), then a press and a release of the key.
    void type(unsigned long keysym, int x, int y) {
        motion_(display_, 0, x, y, 0);
        const unsigned code = keycode_(display_, keysym);
        key_(display_, code, 1, 0);
        key_(display_, code, 0, 0);
        sync_(display_, 0);
    }

  private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    unsigned char (*keycode_)(void*, unsigned long) = nullptr;
    int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
};

constexpr unsigned long keysymP = 0x70, keysymEscape = 0xFF1B;

TEST(PictureWindow, PInTheRealWindowWritesThePictureBesideTheMeasurement) {
    const std::string xvfb = firstProgram({"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"});
    const std::string tmux = firstProgram({"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"});
    if (xvfb.empty() || tmux.empty()) GTEST_SKIP() << "Xvfb or tmux is not installed";

    for (const bool noReset : {false, true}) {
        SCOPED_TRACE(noReset ? "Xvfb -noreset" : "Xvfb");
        VirtualDisplay display(xvfb, noReset);
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        FakeKeyboard keyboard(display.name());
        if (!keyboard.ready()) GTEST_SKIP() << "libX11 or libXtst cannot be opened";

        TempDir dir;
        std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
        std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
        MeasurementPlan plan;
        ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
        ASSERT_TRUE(writeFileText(dir.file("tmux.conf"), ""));
        const std::string socket = "vok-picture-" + std::to_string(::getpid());
        auto tmuxRun = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), {"-L", socket, "-f", dir.file("tmux.conf")});
            return runProgram(tmux, arguments);
        };
        const pid_t starter =
            spawnQuietly({tmux, "-L", socket, "-f", dir.file("tmux.conf"), "new-session", "-d",
                          "-s", "vok", "-x", "80", "-y", "24", "-c", dir.path(), "sh", "-c",
                          // Under the sanitizers, the X libraries keep allocations to the
                          // end that LeakSanitizer cannot tell from the program's own.
                          "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display.name() +
                              " ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ./vok probe.s1p;"
                              " echo $? > exit-code"});
        int status = 0;
        ::waitpid(starter, &status, 0);
        auto screen = [&] { return tmuxRun({"capture-pane", "-p", "-t", "vok"}).standardOutput; };
        ASSERT_TRUE(waitFor([&] { return screen().find("mS/m") != std::string::npos; }))
            << screen();

        // A click on the results (X10 mouse report: press and release at
        // column 5, row 3) opens the plot window on plot 1.
        const std::string press =
            std::string("\033[M") + char(32 + 0) + char(32 + 5) + char(32 + 3);
        const std::string release =
            std::string("\033[M") + char(32 + 3) + char(32 + 5) + char(32 + 3);
        tmuxRun({"send-keys", "-t", "vok", "-l", press + release});
        // The window lies at the top left or in the middle of the screen; this
        // point is inside it either way. Keys are typed until the picture
        // appears, as the window may still be opening.
        const std::string picture = dir.file("probe-1.png");
        EXPECT_TRUE(waitFor(
            [&] {
                keyboard.type(keysymP, 640, 400);
                return waitFor([&] { return fileExists(picture); }, 1);
            },
            15));
        const PngPicture png = readPngFile(picture);
        ASSERT_TRUE(png.ok) << png.problem;
        EXPECT_EQ(png.width, 800u);  // the window of the start settings
        EXPECT_EQ(png.height, 600u);

        // Esc closes the window, Esc in the panel ends the program.
        keyboard.type(keysymEscape, 640, 400);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tmuxRun({"send-keys", "-t", "vok", "Escape"});
        EXPECT_TRUE(waitFor([&] { return !readFileText(dir.file("exit-code")).empty(); }));
        EXPECT_EQ(readFileText(dir.file("exit-code")), "0\n");
        tmuxRun({"kill-server"});
    }
}

}  // namespace
