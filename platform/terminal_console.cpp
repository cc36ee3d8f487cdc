#include "platform/terminal_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/close_signals.h"

namespace vok {

namespace {

constexpr int pollMilliseconds = 50;  // how soon a close signal is noticed

std::atomic<bool> cursesActive{false};
SCREEN* terminalScreen = nullptr;
// The terminal's standard error while it is sent to /dev/null; -1 otherwise.
std::atomic<int> savedStandardError{-1};

void silenceStandardError() {
    if (!isatty(STDERR_FILENO)) return;  // already going elsewhere
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nothing >= 0 && dup2(nothing, STDERR_FILENO) >= 0) {
        savedStandardError = saved;
    } else if (saved >= 0) {
        close(saved);
    }
    if (nothing >= 0) close(nothing);
}

void restoreStandardError() {
    const int saved = savedStandardError.exchange(-1);
    if (saved < 0) return;
    dup2(saved, STDERR_FILENO);
    close(saved);
}

// Keys whose sequences terminal descriptions often do not name for the
// terminal at hand: Home and End as tmux, screen and the Linux console
// (ESC [1~, ESC [4~), xterm (ESC [H, ESC [F, ESC O H, ESC O F) and rxvt
// (ESC [7~, ESC [8~) send them, and the keypad in application mode, which
// curses switches on, sending its digits, point, minus and Enter as ESC O p ...
// ESC O y, ESC O n, ESC O m and ESC O M. Each is bound to a key code of this
// table's own, so that it means the same whatever TERM says.
struct KeySequence {
    const char* sequence;
    ConsoleKey key;
    char character;  // for ConsoleKey::Character
};
constexpr KeySequence keySequences[] = {
    {"\033[1~", ConsoleKey::Home, 0},
    {"\033[7~", ConsoleKey::Home, 0},
    {"\033[H", ConsoleKey::Home, 0},
    {"\033OH", ConsoleKey::Home, 0},
    {"\033[4~", ConsoleKey::End, 0},
    {"\033[8~", ConsoleKey::End, 0},
    {"\033[F", ConsoleKey::End, 0},
    {"\033OF", ConsoleKey::End, 0},
    {"\033Op", ConsoleKey::Character, '0'},
    {"\033Oq", ConsoleKey::Character, '1'},
    {"\033Or", ConsoleKey::Character, '2'},
    {"\033Os", ConsoleKey::Character, '3'},
    {"\033Ot", ConsoleKey::Character, '4'},
    {"\033Ou", ConsoleKey::Character, '5'},
    {"\033Ov", ConsoleKey::Character, '6'},
    {"\033Ow", ConsoleKey::Character, '7'},
    {"\033Ox", ConsoleKey::Character, '8'},
    {"\033Oy", ConsoleKey::Character, '9'},
    {"\033On", ConsoleKey::Character, '.'},
    {"\033Om", ConsoleKey::Character, '-'},
    {"\033OM", ConsoleKey::Enter, 0},
    // F5 as xterm, tmux and rxvt send it, and as the Linux console does.
    {"\033[15~", ConsoleKey::F5, 0},
    {"\033[[E", ConsoleKey::F5, 0},
};
constexpr int keyCount = static_cast<int>(std::size(keySequences));
// Above every code curses gives keys (its own and the terminal description's
// extended ones), below 65536 (curses keeps key codes in 16 bits).
constexpr int firstTableKey = 0x6000;

void bindKeySequences() {
    for (int i = 0; i < keyCount; ++i) define_key(keySequences[i].sequence, firstTableKey + i);
}

ConsoleEvent tableKeyEvent(int code) {
    const KeySequence& entry = keySequences[code - firstTableKey];
    if (entry.key == ConsoleKey::Character) return ConsoleEvent::typed(entry.character);
    return ConsoleEvent::keyPress(entry.key);
}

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

// The mouse events the panel reads: presses and the wheel. Releases are left
// out: curses reports only the last of the events that arrive together, and a
// click's press and release often do.
constexpr mmask_t panelMouseEvents = BUTTON1_PRESSED | BUTTON3_PRESSED | BUTTON4_PRESSED
#ifdef BUTTON5_PRESSED
                                     | BUTTON5_PRESSED
#endif
    ;

// The console event of a mouse report; false for a report the panel does not
// use (a release).
bool mouseEvent(ConsoleEvent& event) {
    MEVENT mouse{};
    if (getmouse(&mouse) != OK) {
        event = ConsoleEvent::keyPress(ConsoleKey::OtherExtended);
        return true;
    }
    const int column = mouse.x + 1;
    const int row = mouse.y + 1;
    if (mouse.bstate & BUTTON1_PRESSED) {
        event = ConsoleEvent::mouseAt(MouseAction::LeftPress, column, row);
    } else if (mouse.bstate & BUTTON3_PRESSED) {
        event = ConsoleEvent::mouseAt(MouseAction::RightPress, column, row);
    } else if (mouse.bstate & BUTTON4_PRESSED) {
        event = ConsoleEvent::mouseAt(MouseAction::WheelUp, column, row);
#ifdef BUTTON5_PRESSED
    } else if (mouse.bstate & BUTTON5_PRESSED) {
        event = ConsoleEvent::mouseAt(MouseAction::WheelDown, column, row);
#endif
    } else if (mouse.bstate & (BUTTON1_RELEASED | BUTTON3_RELEASED)) {
        return false;
    } else {
        event = ConsoleEvent::keyPress(ConsoleKey::OtherExtended);
    }
    return true;
}

}  // namespace

void endCursesMode() {
    if (cursesActive.exchange(false)) endwin();
    restoreStandardError();
}

std::string terminalTooSmallText(int columns, int rows) {
    return "Terminal too small: needs " + std::to_string(columns) + " x " + std::to_string(rows);
}

TerminalConsole::TerminalConsole() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    terminalScreen = newterm(nullptr, stdout, stdin);
    if (terminalScreen == nullptr) return;
    set_term(terminalScreen);
    cursesActive = true;
    ready_ = true;
    silenceStandardError();
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    cbreak();  // Ctrl+C still raises SIGINT
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    bindKeySequences();
    set_escdelay(25);  // Esc answers at once; Alt+E arrives as Esc and "e" together
    wtimeout(stdscr, pollMilliseconds);
    mousemask(panelMouseEvents, nullptr);
    mouseinterval(0);  // presses at once, no click detection
    setUpColours();
    flushinp();  // a key pressed before the start is not an answer to the panel
}

TerminalConsole::~TerminalConsole() {
    if (!ready_) return;
    curs_set(1);
    endCursesMode();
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
    if (!ready_) return;
    // Read rather than flushed: curses follows the mouse buttons from the
    // reports, and a click's release that arrived while the window was open,
    // thrown away unread, would leave it taking the next press for a drag.
    // Releases are asked for meanwhile, since curses waits for more input
    // after a report of an event it was not asked for.
    mousemask(panelMouseEvents | BUTTON1_RELEASED | BUTTON3_RELEASED, nullptr);
    wtimeout(stdscr, 0);
    for (int read = 0; read < 4096; ++read) {
        const int key = wgetch(stdscr);
        if (key == ERR) break;
        if (key == KEY_MOUSE) {
            MEVENT mouse{};
            getmouse(&mouse);
        }
    }
    wtimeout(stdscr, pollMilliseconds);
    mousemask(panelMouseEvents, nullptr);
}

void TerminalConsole::repaint() {
    if (ready_) clearok(curscr, TRUE);
}

void TerminalConsole::show(const ConsoleGrid& grid) {
    if (!ready_) return;
    werase(stdscr);
    tooSmall_ = COLS < grid.columns() || LINES < grid.rows();
    if (tooSmall_) {
        // Cut, the panel would show some fields and let others be edited blind.
        // The line is broken between words where the terminal is narrower.
        const std::string text = terminalTooSmallText(grid.columns(), grid.rows());
        std::size_t at = 0;
        for (int row = 0; row < LINES && at < text.size(); ++row) {
            std::size_t length = std::min(text.size() - at, static_cast<std::size_t>(COLS));
            if (at + length < text.size()) {
                const std::size_t blank = text.rfind(' ', at + length);
                if (blank != std::string::npos && blank > at) length = blank - at;
            }
            mvwaddnstr(stdscr, row, 0, text.c_str() + at, static_cast<int>(length));
            at += length;
            while (at < text.size() && text[at] == ' ') ++at;
        }
        curs_set(0);
        wrefresh(stdscr);
        return;
    }
    for (int row = 1; row <= grid.rows(); ++row) {
        for (int column = 1; column <= grid.columns(); ++column) {
            const ConsoleCell& cell = grid.cell(column, row);
            const char32_t c = cell.character;
            if (c == 0) continue;  // covered by the wide character on its left
            const chtype attributes = attributesFor(cell.colour);
            if (c >= 128 && utf8_) {
                const wchar_t text[] = {static_cast<wchar_t>(c), L'\0'};
                cchar_t shown{};
                setcchar(&shown, text, attributes & A_ATTRIBUTES & ~A_COLOR,
                         static_cast<short>(PAIR_NUMBER(attributes)), nullptr);
                mvwadd_wch(stdscr, row - 1, column - 1, &shown);
                continue;
            }
            // Control characters, and characters the locale cannot show.
            const chtype shown = c >= 32 && c < 127 ? static_cast<chtype>(c) : '?';
            mvwaddch(stdscr, row - 1, column - 1, shown | attributes);
        }
    }
    const int cursorRow = std::min(grid.cursorRow(), LINES) - 1;
    const int cursorColumn = std::min(grid.cursorColumn(), COLS) - 1;
    wmove(stdscr, std::max(cursorRow, 0), std::max(cursorColumn, 0));
    curs_set(grid.cursorVisible() ? 1 : 0);
    wrefresh(stdscr);
}

ConsoleEvent TerminalConsole::nextEvent() {
    return filteredEvent(0);
}

ConsoleEvent TerminalConsole::nextEventWithin(int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    return filteredEvent(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline.time_since_epoch()).count());
}

ConsoleEvent TerminalConsole::filteredEvent(long long deadlineMs) {
    for (;;) {
        const ConsoleEvent event = readEvent(deadlineMs);
        // While the panel does not fit, only leaving and a new size count.
        const bool resized = event.key == ConsoleKey::None && event.mouse == MouseAction::None;
        if (!tooSmall_ || resized || event.key == ConsoleKey::Escape ||
            event.key == ConsoleKey::Close)
            return event;
    }
}

ConsoleEvent TerminalConsole::readEvent(long long deadlineMs) {
    if (!ready_) return ConsoleEvent::keyPress(ConsoleKey::Close);
    int quickFailures = 0;
    for (;;) {
        if (CloseSignals::closeRequested()) return ConsoleEvent::keyPress(ConsoleKey::Close);
        const auto before = std::chrono::steady_clock::now();
        const int key = wgetch(stdscr);
        if (key == ERR && deadlineMs != 0 &&
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                    .count() >= deadlineMs)
            return ConsoleEvent{};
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
            case KEY_F(5):
                return ConsoleEvent::keyPress(ConsoleKey::F5);
            case KEY_F(1):
                return ConsoleEvent::keyPress(ConsoleKey::F1);
            case KEY_MOUSE: {
                ConsoleEvent event;
                if (mouseEvent(event)) return event;
                continue;
            }
            case KEY_RESIZE:
                return ConsoleEvent{};
            default:
                if (key >= 0 && key < 256) return ConsoleEvent::typed(static_cast<char>(key));
                if (key >= firstTableKey && key < firstTableKey + keyCount)
                    return tableKeyEvent(key);
                return ConsoleEvent::keyPress(ConsoleKey::OtherExtended);
        }
    }
}

}  // namespace vok
