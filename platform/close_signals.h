// The close signals: closing the terminal (SIGHUP), Ctrl+C (SIGINT) and
// SIGTERM, handled without a signal handler, the same way for both programs.
#pragma once

#include <chrono>
#include <functional>

namespace vok {

// How long a program's own loop has to answer a close signal before the last
// resort runs: long enough for the panel to save and leave by itself.
inline constexpr std::chrono::milliseconds defaultCloseGraceTime{1500};

// The signals are blocked in the calling thread and in every thread started
// after it (so construct this early in main, before any other thread), and a
// thread of its own waits for them with sigwait. A signal sets
// closeRequested(), which a program's loop may answer by saving, restoring the
// terminal, calling finish() and ending by the signal (endBySignal). When the
// program has not called finish() within `graceTime` (zero: at once), that
// thread runs `lastResort` itself (outside any signal handler, so it may write
// files) and then ends the process by the signal. While the last resort runs,
// finish() waits: the program's own ending never runs at the same time.
class CloseSignals {
  public:
    explicit CloseSignals(std::function<void()> lastResort,
                          std::chrono::milliseconds graceTime = defaultCloseGraceTime);
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    static bool closeRequested();
    // The signal that asked for the end (0 while none has): once the program
    // has saved and restored the terminal, it ends by it (endBySignal), so
    // that its parent can tell an interrupted run from a finished one.
    static int closeSignal();
    // The program ends by itself: the last resort must not run.
    void finish();
};

// Ends the process by `signal` with the signal's default action, so that the
// parent sees the process ended by that signal. Unblocks it in the calling
// thread first (the close signals are kept blocked).
[[noreturn]] void endBySignal(int signal);

}  // namespace vok
