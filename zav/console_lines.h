// zav's console output: a line buffer that behaves like the cursor of a text
// console (moves to a column, overwrites cells, colours per cell) and writes
// its finished lines as text, with terminal colour sequences or without.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/console_colours.h"

namespace zav {

using namespace vok;

class ConsoleLines {
  public:
    // With `coloured`, colour changes are written as terminal escape sequences;
    // otherwise the same characters come out without any.
    explicit ConsoleLines(bool coloured) : coloured_(coloured) {}

    // Prints at the cursor, overwriting what is there; '\n' ends the line.
    void print(std::string_view text);
    // Moves the cursor to a 1-based column of the line; when it already
    // stands beyond that column, to that column of the next line.
    void moveToColumn(int column);
    // Back to column 1 of the same line; what is printed there overwrites.
    void toLineStart() { cursor_ = 0; }
    void setColour(std::uint8_t colour) { colour_ = colour; }

    // Finished lines, ready to be written; take() hands them over and clears them.
    std::string take();
    // Everything, including an unfinished last line.
    std::string takeAll();

  private:
    void endLine();

    bool coloured_;
    std::uint8_t colour_ = consoleNormal;
    std::string cells_;
    std::vector<std::uint8_t> cellColours_;
    std::size_t cursor_ = 0;  // 0-based cell index
    std::string finished_;
};

}  // namespace zav
