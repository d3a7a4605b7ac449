#pragma once
#include <memory>
#include <string>
#include <termios.h>

namespace kelvo {
namespace usb {

// Opening a tty for one process alone, and its terminal settings: the
// platform layer under the CDC-ACM driver. Each step returns 0 or the
// system error number that made it fail.
class serial_port {
public:
    virtual ~serial_port();

    // Opens the tty for reading and writing, as no controlling terminal,
    // and takes it for this process exclusively (a tty that another holds
    // is refused). `fd` is the open descriptor.
    virtual int open_exclusive(std::string const& path, int& fd) = 0;
    // Claims the tty against further opens and makes reads and writes
    // block.
    virtual int claim(int fd) = 0;
    virtual int get_settings(int fd, termios& settings) = 0;
    // Applies the settings at once.
    virtual int apply_settings(int fd, termios const& settings) = 0;
    virtual void close(int fd) = 0;
};

// The platform's serial ports (flock and termios on Linux).
std::unique_ptr<serial_port> platform_serial_port();

// Turns `settings` into those of a training computer's link: raw mode,
// 230,400 baud, 8 data bits, no parity, 1 stop bit, RTS/CTS handshake, no
// software handshake.
void make_link_settings(termios& settings);

}  // namespace usb
}  // namespace kelvo
