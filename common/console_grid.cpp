#include "common/console_grid.h"

#include <algorithm>
#include <cassert>

void ConsoleGrid::resize(int columns, int rows) {
    assert(columns > 0 && rows > 0);
    columns_ = columns;
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(columns) * rows, ConsoleCell{});
    cursorColumn_ = 1;
    cursorRow_ = 1;
}

void ConsoleGrid::clear() {
    std::fill(cells_.begin(), cells_.end(), ConsoleCell{});
    cursorColumn_ = 1;
    cursorRow_ = 1;
}

void ConsoleGrid::moveCursor(int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
}

void ConsoleGrid::write(std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            cursorColumn_ = 1;
            ++cursorRow_;
            continue;
        }
        if (cursorRow_ >= 1 && cursorRow_ <= rows_ && cursorColumn_ >= 1 &&
            cursorColumn_ <= columns_) {
            ConsoleCell& target =
                cells_[static_cast<std::size_t>(cursorRow_ - 1) * columns_ + cursorColumn_ - 1];
            target.character = c;
            target.colour = colour_;
        }
        ++cursorColumn_;
    }
}

const ConsoleCell& ConsoleGrid::cell(int column, int row) const {
    assert(column >= 1 && column <= columns_ && row >= 1 && row <= rows_);
    return cells_[static_cast<std::size_t>(row - 1) * columns_ + column - 1];
}

std::string ConsoleGrid::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += cell(column, row).character;
    return text;
}

std::string ConsoleGrid::dump() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (int row = 1; row <= rows_; ++row) text += rowText(row) + "|\n";
    for (int row = 1; row <= rows_; ++row) {
        for (int column = 1; column <= columns_; ++column)
            text += hex[cell(column, row).colour & 15];
        text += '\n';
    }
    text += "cursor " + std::to_string(cursorColumn_) + "," + std::to_string(cursorRow_) +
            (cursorVisible_ ? " shown\n" : " hidden\n");
    return text;
}
