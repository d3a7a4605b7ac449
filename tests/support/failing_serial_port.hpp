#pragma once
#include <string>

#include "kelvo/usb/serial_port_linux.hpp"

// The platform's serial ports, except that one step fails with a chosen
// error number: "open", "claim", "get" or "apply" (the empty text fails
// nothing). Records the descriptors it closed.
class failing_serial_port : public kelvo::usb::serial_port_linux {
public:
    failing_serial_port(std::string failing_step, int error) : step_(std::move(failing_step)), error_(error) {}

    int open_exclusive(std::string const& path, int& fd) override;
    int claim(int fd) override;
    int get_settings(int fd, termios& settings) override;
    int apply_settings(int fd, termios const& settings) override;
    void close(int fd) override;

    int closed() const { return closed_; }

private:
    std::string step_;
    int error_;
    int closed_ = 0;
};
