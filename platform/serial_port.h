// A serial port as an instrument's shell needs it: any character device tty
// (a USB CDC-ACM port, a Bluetooth or USART serial port, a pseudo-terminal),
// taken exclusively in raw mode, read and written with deadlines on a steady
// clock, and given back as it was found on every path out. Exclusively means
// twice: an advisory lock (flock, as serial programs take it), which holds
// for root too and names the program that has it, and TIOCEXCL, which keeps
// out programs that take no lock (but not root).
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vok {

// Milliseconds of the steady clock that the deadlines below are on.
std::int64_t steadyMilliseconds();

enum class PortOpening : std::uint8_t {
    Opened,
    NotSerialPort,  // not a character device tty (nothing was written to it)
    Denied,         // EACCES: the user is not in the port's group
    Busy,           // another program holds it exclusively (TIOCEXCL or its lock)
    Failed,         // another errno
};

enum class PortResult : std::uint8_t {
    Done,
    TimedOut,     // the deadline passed
    HungUp,       // the device went away (POLLHUP, EIO, end of file)
    Interrupted,  // the stop flag was set
};

// The program that holds a busy port, as its lock says; process 0 when no
// lock names one (a program that takes the port without a lock).
struct PortHolder {
    int process = 0;
    std::string program;  // its name as the system has it ("vok", "minicom")
};

class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the tty at path without becoming its controlling terminal, takes
    // it exclusively and sets raw mode (no echo, no line editing, no CR/LF
    // translation, no output processing; the speed is left as it is, for a
    // USART link set with stty). A path that is no character device, a
    // character device of another kind (found through /sys/dev/char), the
    // console, /dev/tty and the terminal the program runs in are refused
    // before they are opened. `error` gets the errno of a failure.
    PortOpening open(const std::string& path, int& error);
    // After open() found the port Busy: who holds it, when that is known.
    const PortHolder& holder() const { return holder_; }
    // Sets the termios back as it was found, releases the exclusive hold and
    // closes. Safe to call twice.
    void close();
    bool isOpen() const { return descriptor_ >= 0; }

    // Writes every byte by the deadline.
    PortResult write(std::string_view bytes, std::int64_t deadlineMs, int& error);
    // Waits until the deadline for bytes and reads what is there (at most
    // `capacity`) into `buffer`, setting `got`. Looks at `stop` (when given)
    // at least every 50 ms and returns Interrupted once it is true.
    PortResult read(char* buffer, std::size_t capacity, std::int64_t deadlineMs, std::size_t& got,
                    int& error, const std::function<bool()>& stop = {});

  private:
    int descriptor_ = -1;
    termios saved_{};
    PortHolder holder_;
};

}  // namespace vok
