// Interactive mode as a whole: the loop on a scripted console with real loads,
// saves and exports, and the built program in a terminal (tmux).
#include "vok/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "input/measurement_reader.h"
#include "platform/close_signals.h"
#include "platform/terminal_console.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_files.h"
#include "tests/support/tmux_terminal.h"
#include "tests/vok/plot_x_client.h"
#include "tools/measurement_writer.h"
#include "vok/settings_file.h"

using namespace vok;

namespace {

struct Shell {
    std::unique_ptr<ShellState> shell = std::make_unique<ShellState>();
    std::unique_ptr<Sweep> sweep = std::make_unique<Sweep>();
    std::unique_ptr<FitState> fit = std::make_unique<FitState>();
};

std::vector<ConsoleEvent> typing(const std::string& text) {
    std::vector<ConsoleEvent> events;
    for (const char c : text) events.push_back(ConsoleEvent::typed(c));
    events.push_back(ConsoleEvent::keyPress(ConsoleKey::Enter));
    return events;
}

ProbeGeometry storedGeometry(const std::string& path) {
    const std::string bytes = readFileText(path);
    SettingsBytes in{bytes};
    ProbeGeometry geometry;
    readSettingsHead(in, geometry);
    return geometry;
}

}  // namespace

TEST(Session, EditsRefitAndTheEndSavesTheSettings) {
    TempDir dir;
    MeasurementPlan plan;  // millimetre probe from the file's dimensions line
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    for (const ConsoleKey end : {ConsoleKey::Escape, ConsoleKey::Close}) {
        SCOPED_TRACE(static_cast<int>(end));
        Shell s;
        s.shell->settingsPath = dir.file("vok.ini");
        s.shell->load.measurementPath = dir.file("probe.s1p");
        s.shell->readoutFrequency = 10;
        std::vector<ConsoleEvent> script = {ConsoleEvent::keyPress(ConsoleKey::Down)};
        for (const ConsoleEvent& e : typing("500")) script.push_back(e);
        script.push_back(ConsoleEvent::keyPress(end));
        ScriptedConsole console(script);
        EXPECT_EQ(runSession(*s.shell, *s.sweep, *s.fit, console, {}), 0);

        ASSERT_EQ(console.screens.size(), 6u);  // the start and one per event before the end
        const ConsoleGrid& first = console.screens.front();
        EXPECT_EQ(first.rowText(10), " Rod Buried     300.0 mm  ");  // from the dimensions line
        EXPECT_EQ(first.rowText(4).substr(0, 20), " Permittivity   20.0");
        EXPECT_EQ(first.rowText(5).substr(0, 25), " Conductivity   10.0 mS/m");
        EXPECT_EQ(console.screens.back().rowText(10), " Rod Buried     500.0 mm  ");
        EXPECT_EQ(s.sweep->lastIndex, plan.points - 1);
        EXPECT_NE(console.screens.back().rowText(4),
                  first.rowText(4));  // refitted with the new length
        EXPECT_EQ(storedGeometry(s.shell->settingsPath).buriedLength, 0.5f);
        std::filesystem::remove(s.shell->settingsPath);
    }
}

TEST(Session, AltEExportsTheResultsBesideTheMeasurementButNeverOverIt) {
    TempDir dir;
    MeasurementPlan plan;
    plan.points = 5;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    plan.layout = FileLayout::HashFreqTable;
    ASSERT_TRUE(writeMeasurementFile(dir.file("table.txt"), plan));
    const std::string table = readFileText(dir.file("table.txt"));

    for (const char* name : {"probe.s1p", "table.txt"}) {
        SCOPED_TRACE(name);
        Shell s;
        s.shell->load.measurementPath = dir.file(name);
        SessionHooks hooks;
        hooks.save = [] {};
        ScriptedConsole console({ConsoleEvent::keyPress(ConsoleKey::AltE)});
        runSession(*s.shell, *s.sweep, *s.fit, console, hooks);
        EXPECT_EQ(s.sweep->lastIndex, 4);
    }
    bool ok = false;
    EXPECT_EQ(parseResultsText(readFileText(dir.file("probe.txt")), &ok).size(), 5u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFileText(dir.file("table.txt")), table);

    EXPECT_EQ(exportPath("C:\\data\\probe1.s1p"), "C:\\data\\probe1.txt");
    EXPECT_EQ(exportPath("a.csv"), "a.txt");
    EXPECT_EQ(exportPath("ab"), "txt");
}

// ---- The built program in a terminal -------------------------------------

namespace {

std::string rowOf(const std::string& screen, int row) {
    std::istringstream lines(screen);
    std::string line;
    for (int r = 1; r <= row && std::getline(lines, line); ++r) {
    }
    return line;
}

}  // namespace

TEST(Session, TheProgramInATerminalEditsSavesOnEscapeAndOnSignals) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    // vok.ini is kept beside a portable copy, here in the test's directory,
    // with the vok-panel that vok becomes for the panel.
    const std::string program = dir.file("vok");
    std::filesystem::copy_file(VOK_PROGRAM, program);
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    ASSERT_TRUE(writeFileText(dir.file("vok.ini"), ""));
    MeasurementPlan plan;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    TmuxTerminal terminal(tmux, dir.path());

    // Type a new buried length and leave with Esc.
    terminal.start(dir.path(), {"probe.s1p"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    terminal.keys({"Down", "1", "2", "Enter"});
    ASSERT_TRUE(terminal.waitForScreen("12.0 mm")) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_EQ(rowOf(screen, 2), "        probe.s1p");
    EXPECT_EQ(rowOf(screen, 9), " Frequency     10.000 MHz");
    EXPECT_EQ(rowOf(screen, 10), " Rod Buried      12.0 mm");
    EXPECT_EQ(rowOf(screen, 11), "    Exposed      20.0 mm");
    terminal.keys({"M-e"});  // Alt+E: the results beside the measurement
    const auto exported = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fileExists(dir.file("probe.txt")) && std::chrono::steady_clock::now() < exported) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fileExists(dir.file("probe.txt")));
    // Mouse reports as a terminal sends them (X10 encoding: button, column
    // and row, each plus 32): a left press on "Wire" makes a strap, the wheel
    // moves the cursor from the rod's row to the next.
    const auto mouseReport = [](int button, int column, int row) {
        return std::string("\033[M") + static_cast<char>(32 + button) +
               static_cast<char>(32 + column) + static_cast<char>(32 + row);
    };
    terminal.keys({"-l", mouseReport(0, 2, 14) + mouseReport(3, 2, 14)});
    EXPECT_TRUE(terminal.waitForScreen("Thickness")) << terminal.screen();
    EXPECT_EQ(terminal.format("#{cursor_y}"), "9");  // row 10, 1-based
    terminal.keys({"-l", mouseReport(65, 5, 5)});
    EXPECT_TRUE(terminal.waitUntilFormat("#{cursor_y}", "10"));
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    std::filesystem::remove(dir.file("exit-code"));
    const std::string settings = readFileText(dir.file("vok.ini"));
    ASSERT_EQ(settings.size(), 83u + 9);
    EXPECT_EQ(settings.substr(83), "probe.s1p");
    EXPECT_EQ(storedGeometry(dir.file("vok.ini")).buriedLength, 0.012f);
    EXPECT_EQ(storedGeometry(dir.file("vok.ini")).metricUnits, 255);
    terminal.run({"kill-session", "-t", "vok"});

    // Without arguments the stored file comes back with the stored probe; a
    // terminate signal saves like Esc.
    terminal.start(dir.path(), {});
    ASSERT_TRUE(terminal.waitForScreen("12.0 mm")) << terminal.screen();
    terminal.keys({"7", "Enter"});
    ASSERT_TRUE(terminal.waitForScreen(" Frequency      7.000 MHz")) << terminal.screen();
    const pid_t pid = terminal.vokProcess();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(terminal.waitForExit(dir.path()), 128 + SIGTERM);  // ended by the signal
    std::filesystem::remove(dir.file("exit-code"));
    auto stored = std::make_unique<ShellState>();
    {
        const std::string bytes = readFileText(dir.file("vok.ini"));
        SettingsBytes in{bytes};
        readSettingsHead(in, stored->load.geometry);
        readSettingsRest(in, *stored, false);
    }
    EXPECT_EQ(stored->readoutFrequency, 7.0f);
    EXPECT_EQ(stored->load.measurementPath, "probe.s1p");
    terminal.run({"kill-session", "-t", "vok"});

    // Closing the terminal (SIGHUP) saves too.
    terminal.start(dir.path(), {});
    ASSERT_TRUE(terminal.waitForScreen(" Frequency      7.000 MHz")) << terminal.screen();
    terminal.keys({"5", "Enter"});
    ASSERT_TRUE(terminal.waitForScreen(" Frequency      5.000 MHz")) << terminal.screen();
    terminal.run({"kill-server"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string saved;
    while (std::chrono::steady_clock::now() < deadline) {
        saved = readFileText(dir.file("vok.ini"));
        if (saved.size() > 45 && saved.substr(41, 4) == std::string("\x00\x00\xa0\x40", 4)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(saved.substr(41, 4), std::string("\x00\x00\xa0\x40", 4));  // 5.0f
}

namespace {

// vok and vok-panel in the test's directory as a portable copy (an empty
// vok.ini beside them, where the settings are then kept) with a measurement
// file "probe.s1p" of a millimetre probe.
void installVok(const TempDir& dir) {
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    ASSERT_TRUE(writeFileText(dir.file("vok.ini"), ""));
    MeasurementPlan plan;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
}

// A mouse report in the SGR encoding (xterm's 1006 mode, which curses asks
// for under TERM=xterm-256color): a left button's press or release.
std::string leftButton(int column, int row, bool press) {
    return "\033[<0;" + std::to_string(column) + ";" + std::to_string(row) + (press ? "M" : "m");
}

// No display at all: none of the variables that name one, and no driver forced.
const std::vector<std::string> noDisplay = {"-u", "DISPLAY",         "-u", "WAYLAND_DISPLAY",
                                            "-u", "XDG_RUNTIME_DIR", "-u", "SDL_VIDEODRIVER"};

std::vector<std::string> with(std::vector<std::string> environment,
                              const std::vector<std::string>& more) {
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

// A panel whose plot window goes to `server`'s display, and nowhere else.
std::vector<std::string> onDisplay(const xtest::Server& server) {
    std::vector<std::string> environment =
        with(noDisplay, {"DISPLAY=" + server.display(), "TERM=xterm-256color"});
#if defined(__SANITIZE_ADDRESS__)
    // A window on a real display makes SDL load D-Bus, whose allocations
    // live until the process ends; the leak check stays on everywhere else.
    const char* options = std::getenv("ASAN_OPTIONS");
    environment.push_back("ASAN_OPTIONS=" + std::string(options ? options : "") +
                          ":detect_leaks=0");
#endif
    return environment;
}

}  // namespace

// Without a display SDL falls back to drivers that show nothing; a click on
// the results must say so in the panel's last row and leave the panel working,
// with no library's message on the screen.
TEST(Session, WithoutADisplayAClickOnTheResultsShowsTheNoticeAndThePanelGoesOn) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    installVok(dir);
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {"probe.s1p"}, with(noDisplay, {"TERM=xterm-256color"}));
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    const std::string before = terminal.screen();
    terminal.keys({"-l", leftButton(5, 5, true) + leftButton(5, 5, false)});
    ASSERT_TRUE(terminal.waitForScreen("No display available")) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_EQ(rowOf(screen, 16), "No display available");
    for (int row = 1; row <= 24; ++row) {
        SCOPED_TRACE(row);
        if (row != 16) {
            EXPECT_EQ(rowOf(screen, row), rowOf(before, row));
        }
    }
    terminal.keys({"Down", "1", "2", "Enter"});  // the panel still takes keys
    ASSERT_TRUE(terminal.waitForScreen("12.0 mm")) << terminal.screen();
    terminal.keys({"-l", leftButton(5, 5, true) + leftButton(5, 5, false)});
    ASSERT_TRUE(terminal.waitForScreen("No display available")) << terminal.screen();
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    EXPECT_EQ(storedGeometry(dir.file("vok.ini")).buriedLength, 0.012f);
}

// A terminal smaller than the panel shows one line instead, takes no editing,
// and gets the panel back when it grows again.
TEST(Session, ATerminalSmallerThanThePanelTakesNoEditingUntilItGrows) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    installVok(dir);
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {"probe.s1p"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    terminal.run({"resize-window", "-t", "vok", "-x", "60", "-y", "15"});
    ASSERT_TRUE(terminal.waitForScreen("Terminal too small: needs 26 x 16")) << terminal.screen();
    EXPECT_EQ(terminal.screen().find("mS/m"), std::string::npos);
    terminal.keys({"Down", "5", "Enter", "End", "7", "Enter"});
    terminal.run({"resize-window", "-t", "vok", "-x", "20", "-y", "30"});  // too narrow
    // The line broken between words.
    ASSERT_TRUE(TmuxTerminal::waitUntil([&] {
        const std::string screen = terminal.screen();
        return rowOf(screen, 1) == "Terminal too small:" && rowOf(screen, 2) == "needs 26 x 16";
    })) << terminal.screen();
    terminal.run({"resize-window", "-t", "vok", "-x", "80", "-y", "24"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_EQ(rowOf(screen, 10), " Rod Buried     300.0 mm");  // nothing typed blind
    EXPECT_EQ(rowOf(screen, 15), " Capacitance      0.0 pF");
    EXPECT_EQ(terminal.format("#{cursor_y}"), "8");  // still on the frequency row
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
}

// Home and End as tmux sends them (ESC [1~, ESC [4~) under a TERM that names
// others, the same keys from xterm and rxvt, and the keypad in application mode.
TEST(Session, HomeEndAndTheApplicationKeypadFromAnyTerminal) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    installVok(dir);
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {"probe.s1p"}, {"TERM=xterm-256color"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    const struct {
        std::vector<std::string> keys;
        const char* cursorY;  // 0-based: 8 the frequency row, 14 the capacitance row
    } steps[] = {
        {{"End"}, "14"},           {{"Home"}, "8"},          {{"-l", "\033[8~"}, "14"},
        {{"-l", "\033[7~"}, "8"},  {{"-l", "\033[F"}, "14"}, {{"-l", "\033[H"}, "8"},
        {{"-l", "\033[4~"}, "14"}, {{"-l", "\033[1~"}, "8"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys.back());
        terminal.keys(step.keys);
        EXPECT_TRUE(terminal.waitUntilFormat("#{cursor_y}", step.cursorY));
    }
    terminal.keys({"-l", "\033Oq\033On\033Ow\033Ou"});  // keypad 1 . 7 5
    ASSERT_TRUE(terminal.waitForScreen(" Frequency    1.75")) << terminal.screen();
    terminal.keys({"-l", "\033OM"});  // keypad Enter
    ASSERT_TRUE(terminal.waitForScreen(" Frequency      1.750 MHz")) << terminal.screen();
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
}

// A file name beyond ASCII shows as the text it is, centred by its columns.
TEST(Session, AUtf8FileNameShowsAsItsCharacters) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    installVok(dir);
    const std::string name = "\xC5\xBC\xC3\xB3\xC5\x82w-\xE6\xB8\xAC.s1p";  // 11 columns
    std::filesystem::copy_file(dir.file("probe.s1p"), dir.file(name));
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {name}, {"LC_ALL=C.UTF-8"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    EXPECT_EQ(rowOf(terminal.screen(), 2), std::string(7, ' ') + name);
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    EXPECT_EQ(readFileText(dir.file("vok.ini")).substr(83), name);  // stored as its bytes
}

// SIGHUP, SIGINT and SIGTERM save the settings and end vok-panel by the
// signal itself, so that its parent sees an interrupted session.
TEST(Session, CloseSignalsSaveAndEndTheProgramByTheSignal) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        installVok(dir);
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slave = ptsname(master);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        ioctl(master, TIOCSWINSZ, &size);
        const std::string program = dir.file("vok-panel");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);
            for (int target = 0; target < 3; ++target) dup2(fd, target);
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            execl(program.c_str(), program.c_str(), "probe.s1p", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Reads what vok-panel shows until `text` appears or it has ended.
        std::string shown;
        int status = 0;
        pid_t ended = 0;
        const auto readUntil = [&](const char* text) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline) {
                if (text != nullptr && shown.find(text) != std::string::npos) return;
                if (ended == 0) ended = waitpid(child, &status, WNOHANG);
                if (ended != 0 && text == nullptr) return;
                pollfd wait{master, POLLIN, 0};
                char buffer[4096];
                if (poll(&wait, 1, 50) == 1) {
                    const ssize_t got = read(master, buffer, sizeof buffer);
                    if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
                }
            }
        };
        readUntil("mS/m");
        EXPECT_NE(shown.find("mS/m"), std::string::npos);
        kill(child, signal);
        readUntil(nullptr);
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "vok-panel did not end";
        }
        close(master);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
        }
        const std::string settings = readFileText(dir.file("vok.ini"));
        EXPECT_EQ(settings.size(), 83u + 9);
        if (settings.size() > 83) {
            EXPECT_EQ(settings.substr(83), "probe.s1p");
        }
    }
}

// The plot window on a real X server, opened and closed as a user does: a
// click on the results (its release arrives while the window is open), the
// window's close box, and a new click that must open it again; "-" makes the
// window smaller without losing it, on a server that resets when its last
// client leaves and on one that does not.
TEST(Session, ThePlotWindowOnAnXServerOpensAgainAndKeepsItsDisplayAcrossAResize) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    const std::string xvfb = xtest::xvfbPath();
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    for (const bool noReset : {false, true}) {
        SCOPED_TRACE(noReset ? "Xvfb -noreset" : "Xvfb");
        xtest::Server server(xvfb, noReset);
        ASSERT_TRUE(server.running());
        TempDir dir;
        installVok(dir);
        TmuxTerminal terminal(tmux, dir.path());
        terminal.start(dir.path(), {"probe.s1p"}, onDisplay(server));
        ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
        // The windows shown, through a connection of its own each time.
        const auto shown = [&server] {
            xtest::Connection x(server.socketPath());
            return x.shownWindows();
        };
        const auto shownWidth = [&server] {
            xtest::Connection x(server.socketPath());
            const auto windows = x.shownWindows();
            return windows.size() == 1 ? x.width(windows[0]) : 0;
        };
        // SDL may make a window anew while it sets up its renderer: a window
        // counts as open once it shows at its size and stays.
        const auto openAt = [&](int width) {
            return TmuxTerminal::waitUntil([&] {
                if (shownWidth() != width) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return shownWidth() == width;
            });
        };
        const auto closeWindow = [&] {
            const auto windows = shown();
            ASSERT_EQ(windows.size(), 1u);
            xtest::Connection x(server.socketPath());
            ASSERT_TRUE(x.close(windows[0]));
            ASSERT_TRUE(TmuxTerminal::waitUntil([&] { return shown().empty(); }));
            // Keys typed while the window was open are dropped; a user's next
            // key comes a moment after the window has gone.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        };

        terminal.keys({"-l", leftButton(5, 5, true)});
        ASSERT_TRUE(openAt(800));
        terminal.keys({"-l", leftButton(5, 5, false)});  // let go while the window is open
        {
            const auto windows = shown();
            ASSERT_EQ(windows.size(), 1u);
            xtest::Connection x(server.socketPath());
            ASSERT_TRUE(x.typeKey(windows[0], '-'));
        }
        EXPECT_TRUE(openAt(640));  // the smaller window, and it stays
        closeWindow();

        // The first click after the window closed opens it again.
        terminal.keys({"-l", leftButton(8, 4, true) + leftButton(8, 4, false)});
        EXPECT_TRUE(openAt(640));
        closeWindow();
        terminal.keys({"Escape"});
        EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
        terminal.run({"kill-server"});
    }
}

// The display goes away while the plot window is open (an ssh -X connection
// drops): the X library ends the program, which still saves the settings,
// gives the terminal back and says why in one line.
TEST(Session, ADisplayThatGoesAwayUnderThePlotWindowLosesNoSettings) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    const std::string xvfb = xtest::xvfbPath();
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    xtest::Server server(xvfb, true);
    ASSERT_TRUE(server.running());
    TempDir dir;
    installVok(dir);
    TmuxTerminal terminal(tmux, dir.path());
    // The pane stays a moment after vok, so that its last line can be read.
    std::vector<std::string> environment = onDisplay(server);
    environment.insert(environment.end(),
                       {"sh", "-c", "\"$0\" \"$@\"; code=$?; sleep 2; exit $code"});
    terminal.start(dir.path(), {"probe.s1p"}, environment);
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    terminal.keys({"Down", "7", "7", "Enter"});
    ASSERT_TRUE(terminal.waitForScreen("77.0 mm")) << terminal.screen();
    terminal.keys({"-l", leftButton(5, 5, true) + leftButton(5, 5, false)});
    ASSERT_TRUE(TmuxTerminal::waitUntil([&] {
        xtest::Connection x(server.socketPath());
        return x.shownWindows().size() == 1;
    }));
    server.stop();
    EXPECT_TRUE(terminal.waitForScreen("vok: the plot window's display went away"))
        << terminal.screen();
    EXPECT_EQ(terminal.format("#{alternate_on}#{mouse_any_flag}#{keypad_cursor_flag}"), "000");
    EXPECT_EQ(terminal.waitForExit(dir.path()), 1);
    EXPECT_EQ(storedGeometry(dir.file("vok.ini")).buriedLength, 0.077f);
}

// The built panel in a terminal on an instrument file that no soil fits at
// most points: the notice row says so, and the values are drawn in colour.
TEST(Session, TheProgramInATerminalSaysWhereNoSoilFits) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    const std::string sample = readFileText(std::string(VOK_TEST_DATA) + "/ro,1.s1p");
    ASSERT_TRUE(
        writeFileText(dir.file("ro.s1p"), "!Dimensions 300 20 80 10 2 0 0 0 mm d\n" + sample));
    MeasurementPlan plan;
    ASSERT_TRUE(writeMeasurementFile(dir.file("soil.s1p"), plan));
    TmuxTerminal terminal(tmux, dir.path());

    terminal.start(dir.path(), {"ro.s1p"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    // The first point (500 GHz) fits; the read-out half-way to the next does not.
    EXPECT_EQ(terminal.screen().find("No soil fits"), std::string::npos);
    terminal.keys({"5", "0", "0", "6", "0", "0", "Enter"});
    EXPECT_TRUE(terminal.waitForScreen("No soil fits the data here")) << terminal.screen();
    const std::string coloured =
        terminal.run({"capture-pane", "-p", "-e", "-t", "vok"}).standardOutput;
    EXPECT_NE(rowOf(coloured, 4).find("\033[91m"), std::string::npos) << rowOf(coloured, 4);
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    std::filesystem::remove(dir.file("exit-code"));
    terminal.run({"kill-session", "-t", "vok"});

    // A soil measurement: no notice.
    terminal.start(dir.path(), {"soil.s1p"});
    ASSERT_TRUE(terminal.waitForScreen("mS/m")) << terminal.screen();
    EXPECT_EQ(terminal.screen().find("No soil fits"), std::string::npos);
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    terminal.run({"kill-server"});
}

// Where the panel keeps vok.ini: beside a copy of vok only when one is there
// already (a portable copy; an empty file makes one), else in the user's
// configuration folder, which the next start reads back.
TEST(Session, SettingsAreKeptBesideAPortableCopyElseInTheConfigurationFolder) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    MeasurementPlan plan;
    ASSERT_TRUE(writeMeasurementFile(dir.file("probe.s1p"), plan));
    const std::string configured = dir.file("config/vok/vok.ini");
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir.file("config")};
    TmuxTerminal terminal(tmux, dir.path());
    const auto edit = [&](const std::vector<std::string>& arguments, const std::string& shown,
                          const std::string& typed) {
        terminal.start(dir.path(), arguments, environment);
        ASSERT_TRUE(terminal.waitForScreen(shown)) << terminal.screen();
        terminal.keys({"Down", typed, "Enter"});
        ASSERT_TRUE(terminal.waitForScreen(typed + ".0 mm")) << terminal.screen();
        terminal.keys({"Escape"});
        EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
        std::filesystem::remove(dir.file("exit-code"));
        terminal.run({"kill-session", "-t", "vok"});
    };

    // A copy in a folder its user may write, without a vok.ini there.
    edit({"probe.s1p"}, "mS/m", "12");
    EXPECT_FALSE(fileExists(dir.file("vok.ini")));
    EXPECT_EQ(storedGeometry(configured).buriedLength, 0.012f);
    EXPECT_EQ(readFileText(configured).substr(83), "probe.s1p");
    edit({}, "12.0 mm", "13");  // the stored file and probe come back
    EXPECT_EQ(storedGeometry(configured).buriedLength, 0.013f);

    // An empty vok.ini beside it makes it a portable copy.
    const std::string before = readFileText(configured);
    ASSERT_TRUE(writeFileText(dir.file("vok.ini"), ""));
    edit({"probe.s1p"}, "mS/m", "14");
    EXPECT_EQ(storedGeometry(dir.file("vok.ini")).buriedLength, 0.014f);
    EXPECT_EQ(readFileText(configured), before);
    terminal.run({"kill-server"});
}

// The panel starts as always on a measurement without any probe (a
// conversion of it would fail), and "--" lets its name start with "-".
TEST(Session, ThePanelStartsWithoutAProbeOnANameAfterTheEndOfOptions) {
    const std::string tmux = TmuxTerminal::program();
    if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    std::filesystem::copy_file(VOK_PROGRAM, dir.file("vok"));
    std::filesystem::copy_file(VOK_PANEL_PROGRAM, dir.file("vok-panel"));
    const std::string sample = readFileText(std::string(VOK_TEST_DATA) + "/ro,1.s1p");
    ASSERT_TRUE(writeFileText(dir.file("-ro.s1p"), sample));
    TmuxTerminal terminal(tmux, dir.path());
    terminal.start(dir.path(), {"--", "-ro.s1p"});
    ASSERT_TRUE(terminal.waitForScreen("No probe is described:")) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_EQ(rowOf(screen, 2), "         -ro.s1p");
    EXPECT_EQ(rowOf(screen, 10), " Rod Buried     0.000 \"");
    terminal.keys({"Escape"});
    EXPECT_EQ(terminal.waitForExit(dir.path()), 0);
    terminal.run({"kill-server"});
}

// While the plot window owns the input the panel's loop cannot answer a close
// signal; the signal thread then saves and ends the process itself, outside
// any signal handler.
TEST(CloseSignals, TheLastResortSavesWhenTheLoopDoesNotAnswer) {
    TempDir dir;
    const std::string marker = dir.file("saved");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CloseSignals signals([&marker] {
            std::ofstream(marker) << (CloseSignals::closeRequested() ? "flagged" : "unflagged");
            std::_Exit(0);
        });
        kill(getpid(), SIGTERM);
        sleep(10);  // a loop that never looks at the flag
        std::_Exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFileText(marker), "flagged");
}
