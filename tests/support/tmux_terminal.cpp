/*
 * Runs a program in a real terminal through tmux. Each start spawns a new detached server on its
 * own socket in the test's directory. That server's session runs the program under sh and env and
 * writes its exit status to a file. All later commands go through run, which aims them at the
 * newest socket; screen, format and keys wrap capture-pane, display-message and send-keys. The
 * wait methods poll these through waitUntil, and the destructor kills every server that was
 * started.
 */
#include "tests/support/tmux_terminal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

extern char** environ;

std::string TmuxTerminal::program() {
    // Fixed locations are tried in order, and the first executable one wins; there is no PATH
    // search.
    for (const char* candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

TmuxTerminal::TmuxTerminal(const std::string& tmux, const std::string& directory)
    : tmux_(tmux), directory_(directory) {}

TmuxTerminal::~TmuxTerminal() {
    // Servers whose sessions ended have gone already; this ends the others.
    for (const std::string& socket : sockets_) runProgram(tmux_, {"-S", socket, "kill-server"});
}

ProgramRun TmuxTerminal::run(std::vector<std::string> arguments) const {
    // Before any start there is no server, so the result is a default ProgramRun with exitCode -1
    // and empty output.
    if (sockets_.empty()) return {};
    // -f /dev/null keeps the user's tmux configuration out of the test.
    arguments.insert(arguments.begin(), {"-S", sockets_.back(), "-f", "/dev/null"});
    return runProgram(tmux_, arguments);
}

void TmuxTerminal::start(const std::string& directory, const std::vector<std::string>& vokArguments,
                         const std::vector<std::string>& environment, const std::string& program) {
    // Sockets are numbered from 1 by count: the second start uses tmux-2.
    sockets_.push_back(directory_ + "/tmux-" + std::to_string(sockets_.size() + 1));
    // The trailing "sh" fills $0, so "$@" holds the environment changes, the program and its
    // arguments. env applies them and runs the program. Then $? goes into exit-code in the
    // session's working directory, which is given by -c.
    std::vector<std::string> arguments = {
        tmux_, "-S", sockets_.back(), "-f", "/dev/null", "new-session",
        "-d",  "-s", "vok",           "-x", "80",        "-y",
        "24",  "-c", directory,       "sh", "-c",        "env \"$@\"; echo $? > exit-code",
        "sh"};
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    arguments.push_back(program);
    arguments.insert(arguments.end(), vokArguments.begin(), vokArguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The server this starts outlives the call, so it gets no pipe of the
    // test's to hold open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard descriptors go to /dev/null.
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t child = 0;
    // Waiting ends when the tmux client returns after creating the detached session; the server
    // keeps running.
    if (::posix_spawn(&child, tmux_.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

pid_t TmuxTerminal::vokProcess() const {
    // pane_pid is the shell's pid. On Linux, /proc/PID/task/PID/children lists that thread's
    // children separated by spaces; only the first is read, and an empty or missing file leaves 0.
    const std::string shell = format("#{pane_pid}");
    std::istringstream children(readFileText("/proc/" + shell + "/task/" + shell + "/children"));
    pid_t pid = 0;
    children >> pid;
    return pid;
}

std::string TmuxTerminal::screen() const {
    return run({"capture-pane", "-p", "-t", "vok"}).standardOutput;
}

std::string TmuxTerminal::format(const std::string& text) const {
    std::string out = run({"display-message", "-p", "-t", "vok", text}).standardOutput;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void TmuxTerminal::keys(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "vok"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    run(arguments);
}

bool TmuxTerminal::waitForScreen(const std::string& text) const {
    return waitUntil([&] { return screen().find(text) != std::string::npos; });
}

bool TmuxTerminal::waitUntilFormat(const std::string& text, const std::string& expected) const {
    return waitUntil([&] { return format(text) == expected; });
}

int TmuxTerminal::waitForExit(const std::string& directory) const {
    std::string code;
    waitUntil([&] {
        code = readFileText(directory + "/exit-code");
        return !code.empty();
    });
    // stoi stops at the shell's newline. The result is -1 when the file stays empty for the whole
    // 10 s wait.
    return code.empty() ? -1 : std::stoi(code);
}
