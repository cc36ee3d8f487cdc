// Terminal services on a POSIX tty with ANSI/xterm escape sequences.
#include "platform/tty.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace vok {

namespace {

termios savedInputMode;
std::atomic<bool> inputModeChanged{false};
std::atomic<bool> titleSaved{false};

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

bool isTerminal(int fd) {
    return isatty(fd) == 1;
}

void setTerminalTitle(std::string_view title) {
    // The terminal's own title is saved on its title stack, to be put back at the end.
    std::string sequence = titleSaved.exchange(true) ? "" : "\x1b[22;0t";
    sequence += "\x1b]0;";
    for (char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) sequence += c;
    }
    sequence += '\a';
    writeAll(STDOUT_FILENO, sequence);
}

void setCursorVisible(bool visible) {
    writeAll(STDOUT_FILENO, visible ? "\x1b[?25h" : "\x1b[?25l");
}

void waitForKey() {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
    savedInputMode = mode;
    inputModeChanged = true;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode);
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // A key that sends a sequence (arrows, function keys) leaves the rest
    // behind; drop it rather than hand it to the shell.
    tcflush(STDIN_FILENO, TCIFLUSH);
    if (inputModeChanged.exchange(false)) tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedInputMode);
}

void restoreTerminal() {
    if (inputModeChanged.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedInputMode);
    if (!isTerminal(STDOUT_FILENO)) return;
    writeAll(STDOUT_FILENO, "\x1b[0m\x1b[?25h");
    if (titleSaved.exchange(false)) writeAll(STDOUT_FILENO, "\x1b[23;0t");
}

}  // namespace vok
