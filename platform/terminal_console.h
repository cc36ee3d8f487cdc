// vok's console panel in a terminal, through ncurses: the panel's grid at the
// top left of the screen whatever the terminal's size, keys and mouse clicks
// turned into console events, and the end of the program when the terminal is
// closed (SIGHUP), interrupted (Ctrl+C) or terminated (CloseSignals: the event
// loop turns closeRequested() into ConsoleKey::Close). While curses owns the
// terminal, standard error goes to /dev/null: a message from a library (the
// window system's, say) would otherwise land on the panel's rows.
#pragma once

#include <string>

#include "common/console_grid.h"

namespace vok {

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
    ConsoleEvent nextEventWithin(int milliseconds) override;

  private:
    // The next event; with a deadline (a steady clock's milliseconds, 0:
    // none), an empty event once it has passed.
    ConsoleEvent readEvent(long long deadlineMs);
    ConsoleEvent filteredEvent(long long deadlineMs);

    bool ready_ = false;
    bool titleSet_ = false;
    bool utf8_ = false;      // the locale's characters are UTF-8
    bool tooSmall_ = false;  // the last grid shown did not fit the terminal
};

// The one line shown instead of a panel of `columns` x `rows` cells that does
// not fit the terminal.
std::string terminalTooSmallText(int columns, int rows);

// Leaves curses mode and gives standard error back to the terminal
// (idempotent); for the last resort of CloseSignals, which runs on a thread of
// its own while the console may still be open.
void endCursesMode();

}  // namespace vok
