// The built program in a real terminal: a tmux server of the test's own with
// one session "vok" of 80 x 24 cells, worked as a user does (keys, mouse
// reports, resizes, signals) and read back as the screen shows it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

class TmuxTerminal {
  public:
    // tmux's path, or "" where it is not installed.
    static std::string program();

    // The servers' sockets live in `directory` (the test's own folder), so
    // that they go with it and none is left among the user's tmux sockets.
    TmuxTerminal(const std::string& tmux, const std::string& directory);
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    // A tmux command to the server of the last start.
    ProgramRun run(std::vector<std::string> arguments) const;

    // Starts ./vok (or `program`) with `vokArguments` in `directory` in a new
    // session, under a shell that writes its exit code to "exit-code";
    // `environment` are env(1)'s changes to the environment ("-u", "DISPLAY",
    // "TERM=xterm"). Each start gets a server of its own: a server whose last
    // session has just ended may still hold its socket and would take a new
    // session down with it.
    void start(const std::string& directory, const std::vector<std::string>& vokArguments,
               const std::vector<std::string>& environment = {},
               const std::string& program = "./vok");

    // vok's process: the child of the pane's shell; 0 when there is none.
    pid_t vokProcess() const;
    std::string screen() const;
    // tmux's format `text` ("#{cursor_y}") for the pane.
    std::string format(const std::string& text) const;
    // send-keys with `keys` ({"Down", "1"}, or {"-l", raw bytes}).
    void keys(const std::vector<std::string>& keys) const;

    // Each waits up to 10 s.
    bool waitForScreen(const std::string& text) const;
    bool waitUntilFormat(const std::string& text, const std::string& expected) const;
    // vok's exit code as the shell wrote it to `directory`/exit-code; -1 when
    // it did not end.
    int waitForExit(const std::string& directory) const;

    template <typename Condition>
    static bool waitUntil(Condition condition, int seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::string tmux_, directory_;
    std::vector<std::string> sockets_;  // one a start; the last is the current server
};
