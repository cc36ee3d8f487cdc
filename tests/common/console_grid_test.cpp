/*
 * Checks that a fixed-size ConsoleGrid clips writes at the right edge and the last row instead of
 * scrolling. It also checks that clear and resize blank every cell to the normal colour and move
 * the cursor back to column 1.
 */
#include "common/console_grid.h"

#include <gtest/gtest.h>

using namespace vok;

TEST(ConsoleGrid, WritesInTheCurrentColourAndDropsWhatFallsOffTheGrid) {
    ConsoleGrid grid(5, 2);
    // Positions are column, then row, counting from 1. The cursor may end up outside the grid, as
    // row 3 does here.
    grid.moveCursor(4, 1);
    grid.setColour(consoleRed);
    grid.write("abc\nxy");  // "c" lies beyond column 5
    grid.setColour(consoleNormal);
    grid.write("\nzz");  // a third row does not exist: no scrolling
    EXPECT_EQ(grid.dump(),
              "   ab|\n"
              "xy   |\n"
              "777CC\n"
              "CC777\n"
              "cursor 3,3 shown\n");
    EXPECT_EQ(grid.cursorRow(), 3);
    EXPECT_EQ(grid.cursorColumn(), 3);
}

TEST(ConsoleGrid, ClearAndResizeBlankEveryCellAndHomeTheCursor) {
    ConsoleGrid grid(3, 1);
    grid.setColour(consoleYellow);
    grid.write("abc");
    grid.clear();
    EXPECT_EQ(grid.rowText(1), "   ");
    EXPECT_EQ(grid.cell(2, 1).colour, consoleNormal);
    EXPECT_EQ(grid.cursorColumn(), 1);
    grid.resize(4, 2);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.rowText(2), "    ");
}
