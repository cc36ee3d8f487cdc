// vok's console panel in a terminal, through ncurses: the panel's grid at the
// top left of the screen whatever the terminal's size, keys and mouse clicks
// turned into console events, and the end of the program when the terminal is
// closed (SIGHUP), interrupted (Ctrl+C) or terminated. While curses owns the
// terminal, standard error goes to /dev/null: a message from a library (the
// window system's, say) would otherwise land on the panel's rows.
#pragma once

#include <functional>
#include <string>

#include "common/console_grid.h"

// SIGHUP, SIGINT and SIGTERM, handled without a signal handler: the signals
// are blocked in the calling thread and in every thread started after it (so
// construct this before any other thread), and a thread of its own waits for
// them with sigwait. A signal sets closeRequested(), which the console's event
// loop turns into ConsoleKey::Close. When the program has not finished within
// a grace time (the plot window owns the input, or a load is under way), that
// thread runs `lastResort` itself, which must save, restore the terminal and
// end the process.
class CloseSignals {
  public:
    explicit CloseSignals(std::function<void()> lastResort);
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    static bool closeRequested();
    // The signal that asked for the end (0 while none has): once the settings
    // are saved and the terminal restored, the program ends by it
    // (endBySignal), so that its parent can tell an interrupted session from a
    // finished one.
    static int closeSignal();
    // The program has saved and is ending: the last resort must not run.
    void finish();
};

class TerminalConsole : public Console {
  public:
    TerminalConsole();
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // False when standard input and output are not a terminal that curses knows.
    bool ready() const { return ready_; }
    // The terminal window's title (the previous one comes back at the end on
    // terminals that keep a title stack).
    void setTitle(const std::string& title);
    // Drops keys typed while the console was not read (the plot window was
    // open); mouse reports still pass through curses, which follows the
    // buttons' state from them.
    void discardInput();
    // The next show() draws the whole screen afresh, whatever curses believes
    // is on it (after a window, whose library may have written to the terminal).
    void repaint();

    void show(const ConsoleGrid& grid) override;
    ConsoleEvent nextEvent() override;

  private:
    ConsoleEvent readEvent();

    bool ready_ = false;
    bool titleSet_ = false;
    bool utf8_ = false;      // the locale's characters are UTF-8
    bool tooSmall_ = false;  // the last grid shown did not fit the terminal
};

// The one line shown instead of a panel of `columns` x `rows` cells that does
// not fit the terminal.
std::string terminalTooSmallText(int columns, int rows);

// Leaves curses mode and gives standard error back to the terminal
// (idempotent); for the last resort of CloseSignals.
void restoreTerminal();
