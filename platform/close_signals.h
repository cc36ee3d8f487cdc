// The close handler: closing the terminal (SIGHUP), Ctrl+C (SIGINT) and
// SIGTERM run the program's save routine and then end the process.
#pragma once

#include <functional>

// Blocks the three signals in the calling thread (call it early in main,
// before other threads start, so that they inherit the mask) and starts a
// thread that waits for them. On a signal that thread runs `saveRoutine`
// (outside any signal handler, so it may write files) and then ends the
// process by the same signal.
void installCloseHandler(std::function<void()> saveRoutine);

// Runs the save routine at a normal end; never at the same time as the close
// handler's run.
void runSaveRoutine();

// Ends the process by `signal` with the signal's default action, so that the
// parent sees the process ended by that signal. Unblocks it in the calling
// thread first (the close handler keeps it blocked).
[[noreturn]] void endBySignal(int signal);
