// vok's console panel in a terminal, through ncurses: the panel's grid at the
// top left of the screen whatever the terminal's size, keys and mouse clicks
// turned into console events, and the end of the program when the terminal is
// closed (SIGHUP), interrupted (Ctrl+C) or terminated.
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
    // Drops keys typed while the console was not read (the plot window was open).
    void discardInput();

    void show(const ConsoleGrid& grid) override;
    ConsoleEvent nextEvent() override;

  private:
    bool ready_ = false;
    bool titleSet_ = false;
};

// Leaves curses mode (idempotent); for the last resort of CloseSignals.
void restoreTerminal();
