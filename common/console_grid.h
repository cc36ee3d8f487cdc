// A console screen held in memory: a grid of character cells, each with one of
// the 16 standard console colours, a cursor and the output rules of a text
// console. Programs draw their console into a grid; a terminal backend copies
// it to the screen, and tests compare grids cell by cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console_colours.h"

namespace vok {

// A cell holds one character (a Unicode code point). A character two columns
// wide (CJK) fills its own cell and the next, which then holds 0.
struct ConsoleCell {
    char32_t character = U' ';
    std::uint8_t colour = consoleNormal;
    bool operator==(const ConsoleCell&) const = default;
};

class ConsoleGrid {
  public:
    ConsoleGrid(int columns = 26, int rows = 16) { resize(columns, rows); }

    // New size; every cell blank, cursor at the top left.
    void resize(int columns, int rows);
    // Blanks every cell in the normal colour; the cursor goes to the top left.
    void clear();

    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // Rows and columns are 1-based, as on the console.
    void moveCursor(int column, int row);
    int cursorColumn() const { return cursorColumn_; }
    int cursorRow() const { return cursorRow_; }
    void showCursor(bool visible) { cursorVisible_ = visible; }
    bool cursorVisible() const { return cursorVisible_; }

    void setColour(std::uint8_t colour) { colour_ = colour; }
    std::uint8_t colour() const { return colour_; }

    // Prints UTF-8 text at the cursor in the current colour and moves the
    // cursor behind it. '\n' moves to column 1 of the next row. Characters
    // beyond the last column or the last row are dropped: the panel never
    // scrolls. A byte that starts no valid UTF-8 character prints as '?';
    // characters of no width (combining marks) are left out.
    void write(std::string_view text);

    const ConsoleCell& cell(int column, int row) const;
    // One row's characters as UTF-8, without colours.
    std::string rowText(int row) const;
    // The whole screen as text, one line per row, then one line per row of
    // colour digits (hexadecimal), then the cursor, so that a difference
    // reads as a diff.
    std::string dump() const;

    bool operator==(const ConsoleGrid&) const = default;

  private:
    int columns_ = 0, rows_ = 0;
    std::vector<ConsoleCell> cells_;
    int cursorColumn_ = 1, cursorRow_ = 1;
    bool cursorVisible_ = true;
    std::uint8_t colour_ = consoleNormal;
};

// Columns a character takes on a terminal: 0 for combining marks and other
// characters of no width, 2 for the wide characters of East Asian scripts, 1
// otherwise. Independent of the locale, so that a panel is laid out the same
// everywhere.
int characterColumns(char32_t character);
// Columns UTF-8 text takes, as ConsoleGrid::write prints it.
int textColumns(std::string_view text);
// The longest beginning of UTF-8 text that takes at most `columns` columns,
// never cut inside a character.
std::string_view textWithinColumns(std::string_view text, int columns);

// What the console delivers: a key or a mouse event, in character cells.
enum class ConsoleKey : std::uint8_t {
    None,
    Character,  // a printable character or a control code, in `character`
    Escape,
    Backspace,
    Enter,
    AltE,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Close,  // the console is being closed (terminal hung up, interrupt, terminate)
    OtherExtended,
    F5,  // a panel started with an instrument: sweep again
    F1,  // the panel's keys
};

enum class MouseAction : std::uint8_t { None, LeftPress, RightPress, WheelUp, WheelDown };

struct ConsoleEvent {
    ConsoleKey key = ConsoleKey::None;
    char character = 0;
    MouseAction mouse = MouseAction::None;
    int column = 0, row = 0;  // 1-based cell of a mouse event

    static ConsoleEvent keyPress(ConsoleKey key) { return {key, 0, MouseAction::None, 0, 0}; }
    static ConsoleEvent typed(char character) {
        return {ConsoleKey::Character, character, MouseAction::None, 0, 0};
    }
    static ConsoleEvent mouseAt(MouseAction action, int column, int row) {
        return {ConsoleKey::None, 0, action, column, row};
    }
};

// A console that shows grids and delivers events: the terminal, or a script in
// tests.
class Console {
  public:
    virtual ~Console() = default;
    // Makes the screen show `grid` at its top left, with its cursor.
    virtual void show(const ConsoleGrid& grid) = 0;
    // Waits for the next event. Returns ConsoleKey::Close when the console is
    // being closed, and an event with neither key nor mouse when the screen
    // needs to be shown again (the terminal was resized).
    virtual ConsoleEvent nextEvent() = 0;
    // The same, but waits at most `milliseconds`; after that, an event with
    // neither key nor mouse, as for a resize (a loop with something running
    // shows it again). A console that cannot wait less delivers its next event.
    virtual ConsoleEvent nextEventWithin(int milliseconds) {
        (void)milliseconds;
        return nextEvent();
    }
};

}  // namespace vok
