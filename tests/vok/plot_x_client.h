// A test's own X server (Xvfb) and a minimal client of the X protocol, spoken
// over the server's socket, to watch the plot window from outside and to work
// it as a user does: find the top-level windows shown, read a window's size,
// give it the keyboard focus, type a key into it and close it by its close box
// (the window manager's WM_DELETE_WINDOW message). Each call is one short
// connection, so that between calls the test holds no connection that would
// keep a server from resetting after its last client.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace xtest {

inline std::string xvfbPath() {
    for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

// Xvfb on a display number it picks itself, 1280 x 1024; with `noReset` it
// keeps running state when its last client leaves, without it resets then.
class Server {
  public:
    Server(const std::string& xvfb, bool noReset) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        std::vector<std::string> arguments = {xvfb, "-displayfd",   "3",         "-screen",
                                              "0",  "1280x1024x24", "-nolisten", "tcp"};
        if (noReset) arguments.push_back("-noreset");
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
        if (posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        // The display number, written once the server accepts connections.
        std::string number;
        pollfd wait{pipeEnds[0], POLLIN, 0};
        char c = 0;
        while (pid_ != 0 && poll(&wait, 1, 10000) == 1 && read(pipeEnds[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(pipeEnds[0]);
        if (!number.empty()) display_ = number;
    }
    ~Server() { stop(); }
    // Ends the server, as a display goes away when an ssh -X connection drops.
    void stop() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool running() const { return !display_.empty(); }
    // ":N"
    std::string display() const { return ":" + display_; }
    std::string socketPath() const { return "/tmp/.X11-unix/X" + display_; }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

// One connection; every request waits for its answer, so that errors show.
class Connection {
  public:
    explicit Connection(const std::string& socketPath) {
        // A server that resets after its last client refuses for a moment.
        for (int attempt = 0; attempt < 50 && !ok_; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ok_ = connectOnce(socketPath);
        }
    }
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return ok_; }

    // Top-level windows that are mapped and shown.
    std::vector<std::uint32_t> shownWindows() {
        std::vector<std::uint32_t> shown;
        std::vector<std::uint8_t> reply;
        if (!request(request32(15, 0, {root_}), reply)) return shown;  // QueryTree
        const int count = u16(reply, 16);
        for (int i = 0; i < count; ++i) {
            const std::uint32_t window = u32(reply, 32 + 4 * i);
            std::vector<std::uint8_t> attributes;  // GetWindowAttributes
            if (request(request32(3, 0, {window}), attributes) && attributes[26] == 2)
                shown.push_back(window);
        }
        return shown;
    }
    int width(std::uint32_t window) {
        std::vector<std::uint8_t> reply;  // GetGeometry
        return request(request32(14, 0, {window}), reply) ? u16(reply, 16) : 0;
    }
    // The close box: WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager sends it.
    bool close(std::uint32_t window) {
        const std::uint32_t protocols = atom("WM_PROTOCOLS");
        const std::uint32_t deleteWindow = atom("WM_DELETE_WINDOW");
        if (protocols == 0 || deleteWindow == 0) return false;
        std::vector<std::uint8_t> event(32, 0);
        event[0] = 33;  // ClientMessage
        event[1] = 32;  // format
        put32(event, 4, window);
        put32(event, 8, protocols);
        put32(event, 12, deleteWindow);
        return sendEvent(window, event);
    }
    // Gives the window the keyboard focus and types the key whose first
    // symbol is `keysym` (e.g. '-', 0xff1b for Escape) into it.
    bool typeKey(std::uint32_t window, std::uint32_t keysym) {
        const int keycode = keycodeOf(keysym);
        if (keycode == 0) return false;
        std::vector<std::uint8_t> reply;
        // SetInputFocus, revert to the pointer root; then a round trip.
        if (!send(request32(42, 1, {window, 0}))) return false;
        if (!request(request32(43, 0, {}), reply)) return false;  // GetInputFocus
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const std::uint8_t type : {std::uint8_t{2}, std::uint8_t{3}}) {  // press, release
            std::vector<std::uint8_t> event(32, 0);
            event[0] = type;
            event[1] = static_cast<std::uint8_t>(keycode);
            put32(event, 8, root_);
            put32(event, 12, window);
            put16(event, 24, 10);  // event x, y inside the window
            put16(event, 26, 10);
            event[30] = 1;  // same screen
            if (!sendEvent(window, event)) return false;
        }
        return true;
    }

    // Gives the window the keyboard focus and presses and releases the key
    // that has `keysym` among its symbols (0xff9d, KP_Begin, is keypad 5) as
    // the server's own keyboard does, through the XTEST extension: the key
    // goes to the focus window with the modifiers the server keeps, and
    // Num_Lock (0xff7f) switches the server's Num Lock.
    bool pressKey(std::uint32_t window, std::uint32_t keysym) {
        const int keycode = keycodeWithSymbol(keysym);
        const int xtest = extensionOpcode("XTEST");
        if (keycode == 0 || xtest == 0) return false;
        std::vector<std::uint8_t> reply;
        if (!send(request32(42, 1, {window, 0}))) return false;   // SetInputFocus
        if (!request(request32(43, 0, {}), reply)) return false;  // GetInputFocus
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const std::uint8_t type : {std::uint8_t{2}, std::uint8_t{3}}) {  // press, release
            std::vector<std::uint8_t> fake(36, 0);                            // FakeInput
            fake[0] = static_cast<std::uint8_t>(xtest);
            fake[1] = 2;
            put16(fake, 2, 9);
            fake[4] = type;
            fake[5] = static_cast<std::uint8_t>(keycode);
            if (!send(fake)) return false;
        }
        return request(request32(43, 0, {}), reply);  // a round trip
    }
    // Whether the server's Num Lock is on: Mod2 in the pointer's modifier state.
    bool numLockOn() {
        std::vector<std::uint8_t> reply;  // QueryPointer
        return request(request32(38, 0, {root_}), reply) && (u16(reply, 24) & 0x10) != 0;
    }

  private:
    int extensionOpcode(const std::string& name) {
        std::vector<std::uint8_t> message(8 + ((name.size() + 3) & ~std::size_t{3}), 0);
        message[0] = 98;  // QueryExtension
        put16(message, 2, static_cast<std::uint16_t>(message.size() / 4));
        put16(message, 4, static_cast<std::uint16_t>(name.size()));
        std::memcpy(message.data() + 8, name.data(), name.size());
        std::vector<std::uint8_t> reply;
        if (!request(message, reply) || reply[8] == 0) return 0;
        return reply[9];
    }
    int keycodeWithSymbol(std::uint32_t keysym) {
        const int count = maxKeycode_ - minKeycode_ + 1;
        std::vector<std::uint8_t> message(8, 0);
        message[0] = 101;  // GetKeyboardMapping
        put16(message, 2, 2);
        message[4] = static_cast<std::uint8_t>(minKeycode_);
        message[5] = static_cast<std::uint8_t>(count);
        std::vector<std::uint8_t> reply;
        if (!request(message, reply)) return 0;
        const int perKeycode = reply[1];
        for (int k = 0; k < count; ++k)
            for (int symbol = 0; symbol < perKeycode; ++symbol)
                if (u32(reply, 32 + 4 * (k * perKeycode + symbol)) == keysym)
                    return minKeycode_ + k;
        return 0;
    }
    bool connectOnce(const std::string& socketPath) {
        if (fd_ >= 0) close(fd_);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        const std::uint8_t setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (!writeAll(setup, sizeof setup)) return false;
        std::vector<std::uint8_t> head(8);
        if (!readAll(head.data(), 8) || head[0] != 1) return false;
        std::vector<std::uint8_t> rest(4u * u16(head, 6));
        if (!readAll(rest.data(), rest.size())) return false;
        // The setup reply from byte 8 on: vendor length at 24, format count at
        // 29, vendor text at 40, 8 bytes per format, then the first screen,
        // whose root window comes first.
        const std::size_t vendor = u16(rest, 24 - 8);
        const std::size_t formats = rest[29 - 8];
        const std::size_t screen = 40 - 8 + ((vendor + 3) & ~std::size_t{3}) + 8 * formats;
        if (screen + 4 > rest.size()) return false;
        root_ = u32(rest, screen);
        minKeycode_ = rest[34 - 8];
        maxKeycode_ = rest[35 - 8];
        return true;
    }
    std::uint32_t atom(const std::string& name) {
        std::vector<std::uint8_t> message(8 + ((name.size() + 3) & ~std::size_t{3}), 0);
        message[0] = 16;  // InternAtom
        put16(message, 2, static_cast<std::uint16_t>(message.size() / 4));
        put16(message, 4, static_cast<std::uint16_t>(name.size()));
        std::memcpy(message.data() + 8, name.data(), name.size());
        std::vector<std::uint8_t> reply;
        return request(message, reply) ? u32(reply, 8) : 0;
    }
    int keycodeOf(std::uint32_t keysym) {
        const int count = maxKeycode_ - minKeycode_ + 1;
        std::vector<std::uint8_t> message(8, 0);
        message[0] = 101;  // GetKeyboardMapping
        put16(message, 2, 2);
        message[4] = static_cast<std::uint8_t>(minKeycode_);
        message[5] = static_cast<std::uint8_t>(count);
        std::vector<std::uint8_t> reply;
        if (!request(message, reply)) return 0;
        const int perKeycode = reply[1];
        for (int k = 0; k < count; ++k) {
            if (u32(reply, 32 + 4 * k * perKeycode) == keysym) return minKeycode_ + k;
        }
        return 0;
    }
    bool sendEvent(std::uint32_t window, const std::vector<std::uint8_t>& event) {
        std::vector<std::uint8_t> message = request32(25, 0, {window, 0});  // SendEvent, no mask
        put16(message, 2, 11);
        message.insert(message.end(), event.begin(), event.end());
        std::vector<std::uint8_t> reply;
        return send(message) && request(request32(43, 0, {}), reply);  // a round trip
    }

    static std::vector<std::uint8_t> request32(std::uint8_t opcode, std::uint8_t data,
                                               std::vector<std::uint32_t> words) {
        std::vector<std::uint8_t> message(4 + 4 * words.size(), 0);
        message[0] = opcode;
        message[1] = data;
        put16(message, 2, static_cast<std::uint16_t>(message.size() / 4));
        for (std::size_t i = 0; i < words.size(); ++i) put32(message, 4 + 4 * i, words[i]);
        return message;
    }
    bool send(const std::vector<std::uint8_t>& message) {
        return ok_ || fd_ >= 0 ? writeAll(message.data(), message.size()) : false;
    }
    // Sends a request that has a reply and reads it; false on an X error.
    bool request(const std::vector<std::uint8_t>& message, std::vector<std::uint8_t>& reply) {
        if (!send(message)) return false;
        for (;;) {
            reply.assign(32, 0);
            if (!readAll(reply.data(), 32)) return false;
            if (reply[0] == 0) return false;  // an error
            if (reply[0] != 1) continue;      // an event
            const std::size_t extra = 4u * u32(reply, 4);
            reply.resize(32 + extra);
            return readAll(reply.data() + 32, extra);
        }
    }
    bool writeAll(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = write(fd_, data, size);
            if (written <= 0) return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }
    bool readAll(std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, 5000) != 1) return false;
            const ssize_t got = read(fd_, data, size);
            if (got <= 0) return false;
            data += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }
    static int u16(const std::vector<std::uint8_t>& b, std::size_t at) {
        return b[at] | b[at + 1] << 8;
    }
    static std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
        return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 |
               std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
    }
    static void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    static void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    int fd_ = -1;
    bool ok_ = false;
    std::uint32_t root_ = 0;
    int minKeycode_ = 8, maxKeycode_ = 255;
};

}  // namespace xtest
