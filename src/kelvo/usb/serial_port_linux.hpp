#pragma once
#include "kelvo/usb/serial_port.hpp"

namespace kelvo {
namespace usb {

// A tty taken with flock(LOCK_EX | LOCK_NB) (held until the descriptor is
// closed) and TIOCEXCL, configured through termios.
class serial_port_linux : public serial_port {
public:
    int open_exclusive(std::string const& path, int& fd) override;
    int claim(int fd) override;
    int get_settings(int fd, termios& settings) override;
    int apply_settings(int fd, termios const& settings) override;
    void close(int fd) override;
};

}  // namespace usb
}  // namespace kelvo
