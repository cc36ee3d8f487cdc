// The console lines: cells with colours, turned into text line by line.
#include "zav/console_lines.h"

namespace zav {

namespace {

// Only dark grey has its own sequence. Every other colour writes the reset to normal.
const char* escapeFor(std::uint8_t colour) {
    return colour == consoleDarkGrey ? "\x1b[90m" : "\x1b[0m";
}

}  // namespace

void ConsoleLines::print(std::string_view text) {
    for (char c : text) {
        if (c == '\n') {
            endLine();
            continue;
        }
        // Printing beyond the line's end pads it with blanks in the normal colour. After
        // moveToColumn(10) on an empty line, "x" lands in cell 9 behind nine blanks.
        if (cursor_ >= cells_.size()) {
            cells_.resize(cursor_ + 1, ' ');
            cellColours_.resize(cursor_ + 1, consoleNormal);
        }
        cells_[cursor_] = c;
        cellColours_[cursor_] = colour_;
        ++cursor_;
    }
}

void ConsoleLines::moveToColumn(int column) {
    const std::size_t target = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
    // Only a move back to the left ends the line. Moving to the cursor's own column keeps it.
    if (cursor_ > target) endLine();
    cursor_ = target;
}

void ConsoleLines::endLine() {
    // `shown` is the colour last written, so a sequence is written only where it changes. The line
    // closes in normal colour.
    std::uint8_t shown = consoleNormal;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (coloured_ && cellColours_[i] != shown) {
            shown = cellColours_[i];
            finished_ += escapeFor(shown);
        }
        finished_ += cells_[i];
    }
    if (coloured_ && shown != consoleNormal) finished_ += escapeFor(consoleNormal);
    finished_ += '\n';
    cells_.clear();
    cellColours_.clear();
    cursor_ = 0;
}

std::string ConsoleLines::take() {
    std::string out;
    out.swap(finished_);
    return out;
}

std::string ConsoleLines::takeAll() {
    if (!cells_.empty()) {
        endLine();
        // This drops the '\n' that endLine added.
        finished_.pop_back();  // the last line was not ended
    }
    return take();
}

}  // namespace zav
