// The few terminal services of a line-oriented console program: is a stream a
// terminal, the window title, the cursor and a key wait without echo.
#pragma once

#include <string_view>

namespace vok {

bool isTerminal(int fd);

// Escape sequences are written to standard output; callers use them only
// when it is a terminal.
void setTerminalTitle(std::string_view title);  // control characters are dropped
void setCursorVisible(bool visible);

// Waits for one key on standard input without echo and without Enter.
void waitForKey();

// Puts the terminal back as the program found it: the input mode of a key wait
// under way, the cursor shown, normal colour and its own title. Safe to call from the close
// handler's thread.
void restoreTerminal();

}  // namespace vok
