#include "platform/terminal_console.h"

#include <curses.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::atomic<bool> closeSignalled{false};
std::mutex finishMutex;
std::condition_variable finishChanged;
bool finished = false;

constexpr auto graceTime = std::chrono::milliseconds(1500);
constexpr int pollMilliseconds = 50;  // how soon a close signal is noticed

sigset_t closeSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

std::atomic<bool> cursesActive{false};
SCREEN* terminalScreen = nullptr;

// Colour pairs for the console colours 7 (normal), 8 (bright black), 12
// (bright red) and 14 (bright yellow).
enum Pair : short { normalPair = 1, greyPair, redPair, yellowPair };
chtype greyAttributes = A_BOLD, redAttributes = A_BOLD, yellowAttributes = A_BOLD;

void setUpColours() {
    if (!has_colors()) return;
    start_color();
    use_default_colors();
    const bool bright = COLORS >= 16;
    init_pair(normalPair, -1, -1);
    init_pair(greyPair, bright ? 8 : COLOR_BLACK, -1);
    init_pair(redPair, bright ? 9 : COLOR_RED, -1);
    init_pair(yellowPair, bright ? 11 : COLOR_YELLOW, -1);
    greyAttributes = COLOR_PAIR(greyPair) | (bright ? 0 : A_BOLD);
    redAttributes = COLOR_PAIR(redPair) | (bright ? 0 : A_BOLD);
    yellowAttributes = COLOR_PAIR(yellowPair) | (bright ? 0 : A_BOLD);
}

chtype attributesFor(std::uint8_t colour) {
    switch (colour) {
        case consoleDarkGrey:
            return greyAttributes;
        case consoleRed:
            return redAttributes;
        case consoleYellow:
            return yellowAttributes;
        default:
            return has_colors() ? COLOR_PAIR(normalPair) : A_NORMAL;
    }
}

// Terminals that understand the xterm title sequences (most do; the Linux
// console does not).
bool titleSequencesUnderstood() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "linux") != 0 && std::strcmp(term, "dumb") != 0;
}

void writeToTerminal(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

ConsoleEvent mouseEvent() {
    MEVENT mouse{};
    if (getmouse(&mouse) != OK) return ConsoleEvent::keyPress(ConsoleKey::OtherExtended);
    const int column = mouse.x + 1;
    const int row = mouse.y + 1;
    if (mouse.bstate & BUTTON1_PRESSED)
        return ConsoleEvent::mouseAt(MouseAction::LeftPress, column, row);
    if (mouse.bstate & BUTTON3_PRESSED)
        return ConsoleEvent::mouseAt(MouseAction::RightPress, column, row);
    if (mouse.bstate & BUTTON4_PRESSED)
        return ConsoleEvent::mouseAt(MouseAction::WheelUp, column, row);
#ifdef BUTTON5_PRESSED
    if (mouse.bstate & BUTTON5_PRESSED)
        return ConsoleEvent::mouseAt(MouseAction::WheelDown, column, row);
#endif
    return ConsoleEvent::keyPress(ConsoleKey::OtherExtended);
}

}  // namespace

CloseSignals::CloseSignals(std::function<void()> lastResort) {
    const sigset_t set = closeSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, lastResort = std::move(lastResort)] {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) return;
        closeSignalled = true;
        std::unique_lock lock(finishMutex);
        if (finishChanged.wait_for(lock, graceTime, [] { return finished; })) return;
        lock.unlock();
        lastResort();
    }).detach();
}

CloseSignals::~CloseSignals() {
    finish();
}

bool CloseSignals::closeRequested() {
    return closeSignalled;
}

void CloseSignals::finish() {
    {
        std::lock_guard lock(finishMutex);
        finished = true;
    }
    finishChanged.notify_all();
}

void restoreTerminal() {
    if (cursesActive.exchange(false)) endwin();
}

TerminalConsole::TerminalConsole() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    terminalScreen = newterm(nullptr, stdout, stdin);
    if (terminalScreen == nullptr) return;
    set_term(terminalScreen);
    cursesActive = true;
    ready_ = true;
    cbreak();  // Ctrl+C still raises SIGINT
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);  // Esc answers at once; Alt+E arrives as Esc and "e" together
    wtimeout(stdscr, pollMilliseconds);
    mousemask(BUTTON1_PRESSED | BUTTON3_PRESSED | BUTTON4_PRESSED
#ifdef BUTTON5_PRESSED
                  | BUTTON5_PRESSED
#endif
              ,
              nullptr);
    mouseinterval(0);  // presses at once, no click detection
    setUpColours();
    flushinp();  // a key pressed before the start is not an answer to the panel
}

TerminalConsole::~TerminalConsole() {
    if (!ready_) return;
    curs_set(1);
    restoreTerminal();
    if (titleSet_) writeToTerminal("\033[23;0t");  // back to the title before the start
    if (terminalScreen != nullptr) {
        delscreen(terminalScreen);
        terminalScreen = nullptr;
    }
}

void TerminalConsole::setTitle(const std::string& title) {
    if (!ready_ || !titleSequencesUnderstood()) return;
    std::string sequence = titleSet_ ? "" : "\033[22;0t";  // keep the old title on the stack
    sequence += "\033]0;";
    for (const char c : title) {
        if (static_cast<unsigned char>(c) >= 32 && c != 127) sequence += c;
    }
    sequence += '\a';
    writeToTerminal(sequence);
    titleSet_ = true;
}

void TerminalConsole::discardInput() {
    if (ready_) flushinp();
}

void TerminalConsole::show(const ConsoleGrid& grid) {
    if (!ready_) return;
    werase(stdscr);
    for (int row = 1; row <= grid.rows(); ++row) {
        for (int column = 1; column <= grid.columns(); ++column) {
            const ConsoleCell& cell = grid.cell(column, row);
            const auto byte = static_cast<unsigned char>(cell.character);
            // Cells hold bytes; a byte of a multi-byte character is shown as "?".
            const chtype shown = byte >= 32 && byte < 127 ? byte : '?';
            mvwaddch(stdscr, row - 1, column - 1, shown | attributesFor(cell.colour));
        }
    }
    const int cursorRow = std::min(grid.cursorRow(), LINES) - 1;
    const int cursorColumn = std::min(grid.cursorColumn(), COLS) - 1;
    wmove(stdscr, std::max(cursorRow, 0), std::max(cursorColumn, 0));
    curs_set(grid.cursorVisible() ? 1 : 0);
    wrefresh(stdscr);
}

ConsoleEvent TerminalConsole::nextEvent() {
    if (!ready_) return ConsoleEvent::keyPress(ConsoleKey::Close);
    int quickFailures = 0;
    for (;;) {
        if (CloseSignals::closeRequested()) return ConsoleEvent::keyPress(ConsoleKey::Close);
        const auto before = std::chrono::steady_clock::now();
        const int key = wgetch(stdscr);
        if (key == ERR) {
            // A read that fails at once, over and over, means the terminal is gone.
            if (std::chrono::steady_clock::now() - before <
                std::chrono::milliseconds(pollMilliseconds / 2)) {
                if (++quickFailures > 100) return ConsoleEvent::keyPress(ConsoleKey::Close);
            } else {
                quickFailures = 0;
            }
            continue;
        }
        switch (key) {
            case 27: {
                wtimeout(stdscr, 0);
                const int next = wgetch(stdscr);
                if (next != ERR && next != 'e' && next != 'E') {
                    // Another Alt key, or a key sequence the terminal description
                    // does not name: its remaining bytes are not typing.
                    for (int drained = 0; drained < 16 && wgetch(stdscr) != ERR; ++drained) {
                    }
                }
                wtimeout(stdscr, pollMilliseconds);
                if (next == ERR) return ConsoleEvent::keyPress(ConsoleKey::Escape);
                if (next == 'e' || next == 'E') return ConsoleEvent::keyPress(ConsoleKey::AltE);
                return ConsoleEvent::keyPress(ConsoleKey::OtherExtended);
            }
            case KEY_BACKSPACE:
            case 127:
            case 8:
                return ConsoleEvent::keyPress(ConsoleKey::Backspace);
            case '\r':
            case '\n':
            case KEY_ENTER:
                return ConsoleEvent::keyPress(ConsoleKey::Enter);
            case KEY_HOME:
                return ConsoleEvent::keyPress(ConsoleKey::Home);
            case KEY_END:
                return ConsoleEvent::keyPress(ConsoleKey::End);
            case KEY_PPAGE:
                return ConsoleEvent::keyPress(ConsoleKey::PageUp);
            case KEY_NPAGE:
                return ConsoleEvent::keyPress(ConsoleKey::PageDown);
            case KEY_UP:
                return ConsoleEvent::keyPress(ConsoleKey::Up);
            case KEY_DOWN:
                return ConsoleEvent::keyPress(ConsoleKey::Down);
            case KEY_MOUSE:
                return mouseEvent();
            case KEY_RESIZE:
                return ConsoleEvent{};
            default:
                if (key >= 0 && key < 256) return ConsoleEvent::typed(static_cast<char>(key));
                return ConsoleEvent::keyPress(ConsoleKey::OtherExtended);
        }
    }
}
