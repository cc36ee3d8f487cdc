// The terminal console on a real pseudo-terminal: what a terminal sends (key
// sequences of several terminal kinds, mouse reports) and the events curses
// and the console make of it.
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

using namespace vok;

namespace {

std::string describe(const ConsoleEvent& e) {
    char text[64];
    std::snprintf(text, sizeof text, "key %d char %d mouse %d at %d,%d", static_cast<int>(e.key),
                  e.character, static_cast<int>(e.mouse), e.column, e.row);
    return text;
}

// Runs `body` in a child process whose standard input and output are a new
// pseudo-terminal of type `term`; `body` reports on `report` (a pipe), and the
// test types into the terminal with type().
class PtyChild {
  public:
    PtyChild(const char* term, const std::function<void(TerminalConsole&, int report)>& body) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slave = ptsname(master_);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        ioctl(master_, TIOCSWINSZ, &size);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);
            dup2(fd, 0);
            dup2(fd, 1);
            setenv("TERM", term, 1);
            close(pipeEnds[0]);
            {
                TerminalConsole console;
                if (console.ready()) body(console, pipeEnds[1]);
            }
            _exit(0);
        }
        close(pipeEnds[1]);
        report_ = pipeEnds[0];
        // What curses writes to the terminal is read and dropped, so that it never blocks.
        drain_ = std::thread([fd = master_, &stop = stop_] {
            char buffer[4096];
            while (!stop) {
                pollfd wait{fd, POLLIN, 0};
                if (poll(&wait, 1, 50) == 1 && read(fd, buffer, sizeof buffer) <= 0) break;
            }
        });
    }
    ~PtyChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        if (drain_.joinable()) drain_.join();
        if (report_ >= 0) close(report_);
        if (master_ >= 0) close(master_);
    }
    bool started() const { return pid_ > 0; }
    void type(const std::string& bytes) const {
        if (write(master_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "write to the pty";
    }
    // One line of the child's report; empty after 5 s without one.
    std::string nextLine() {
        std::string line;
        char c = 0;
        pollfd wait{report_, POLLIN, 0};
        while (poll(&wait, 1, 5000) == 1 && read(report_, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

  private:
    int master_ = -1, report_ = -1;
    pid_t pid_ = -1;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

void report(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) _exit(3);
}

}  // namespace

// Home and End as tmux, screen, xterm and rxvt send them, and the keypad in
// application mode, whatever the terminal description says: TERM=xterm names
// Home ESC O H, not tmux's ESC [1~; rxvt names ESC [1~ Find and ESC [4~ Select.
TEST(TerminalKeys, HomeEndAndTheApplicationKeypadUnderEveryTerminalType) {
    struct Case {
        const char* sequence;
        ConsoleEvent event;
    };
    const Case cases[] = {
        {"\033[1~", ConsoleEvent::keyPress(ConsoleKey::Home)},
        {"\033[4~", ConsoleEvent::keyPress(ConsoleKey::End)},
        {"\033[H", ConsoleEvent::keyPress(ConsoleKey::Home)},
        {"\033[F", ConsoleEvent::keyPress(ConsoleKey::End)},
        {"\033[7~", ConsoleEvent::keyPress(ConsoleKey::Home)},
        {"\033[8~", ConsoleEvent::keyPress(ConsoleKey::End)},
        {"\033OH", ConsoleEvent::keyPress(ConsoleKey::Home)},
        {"\033OF", ConsoleEvent::keyPress(ConsoleKey::End)},
        {"\033Op", ConsoleEvent::typed('0')},
        {"\033Oq", ConsoleEvent::typed('1')},
        {"\033Ou", ConsoleEvent::typed('5')},
        {"\033Ow", ConsoleEvent::typed('7')},
        {"\033Oy", ConsoleEvent::typed('9')},
        {"\033On", ConsoleEvent::typed('.')},
        {"\033Om", ConsoleEvent::typed('-')},
        {"\033OM", ConsoleEvent::keyPress(ConsoleKey::Enter)},
        // Unchanged: what the console knew before.
        {"\033[5~", ConsoleEvent::keyPress(ConsoleKey::PageUp)},
        {"\033e", ConsoleEvent::keyPress(ConsoleKey::AltE)},
        {"7", ConsoleEvent::typed('7')},
    };
    for (const char* term :
         {"screen", "tmux-256color", "xterm-256color", "rxvt-unicode", "linux"}) {
        SCOPED_TRACE(term);
        PtyChild child(term, [&cases](TerminalConsole& console, int fd) {
            report(fd, "ready");
            for (std::size_t i = 0; i < std::size(cases); ++i)
                report(fd, describe(console.nextEvent()));
        });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.nextLine(), "ready");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.sequence + (c.sequence[0] == '\033' ? 1 : 0)));
            child.type(c.sequence);
            EXPECT_EQ(child.nextLine(), describe(c.event));
        }
    }
}

// A click's release that arrives while the console is not read (the plot
// window is open) is read by discardInput, so that the next press is a press;
// in the SGR encoding (xterm) and in the X10 encoding (screen, tmux).
TEST(TerminalMouse, EveryClickAfterAnUnreadReleaseCounts) {
    const struct {
        const char* term;
        bool sgr;
    } terminals[] = {{"xterm-256color", true}, {"screen", false}};
    for (const auto& t : terminals) {
        SCOPED_TRACE(t.term);
        const auto left = [&t](int column, int row, bool press) {
            if (t.sgr)
                return "\033[<0;" + std::to_string(column) + ";" + std::to_string(row) +
                       (press ? "M" : "m");
            return std::string("\033[M") + static_cast<char>(32 + (press ? 0 : 3)) +
                   static_cast<char>(32 + column) + static_cast<char>(32 + row);
        };
        PtyChild child(t.term, [](TerminalConsole& console, int fd) {
            report(fd, "ready");
            report(fd, describe(console.nextEvent()));  // the press that opens the window
            report(fd, "window open");
            usleep(300000);  // the window owns the input; the release arrives meanwhile
            console.discardInput();
            report(fd, "window closed");
            report(fd, describe(console.nextEvent()));
            report(fd, describe(console.nextEvent()));
        });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.nextLine(), "ready");
        const std::string press = describe(ConsoleEvent::mouseAt(MouseAction::LeftPress, 5, 5));
        child.type(left(5, 5, true));
        EXPECT_EQ(child.nextLine(), press);
        EXPECT_EQ(child.nextLine(), "window open");
        child.type(left(5, 5, false));
        EXPECT_EQ(child.nextLine(), "window closed");
        child.type(left(5, 5, true) + left(5, 5, false));
        EXPECT_EQ(child.nextLine(), press);
        child.type(left(7, 2, true) + left(7, 2, false));
        EXPECT_EQ(child.nextLine(), describe(ConsoleEvent::mouseAt(MouseAction::LeftPress, 7, 2)));
    }
}
