/*
 * Wraps the Linux serial port so that the one step named at construction returns the chosen error
 * without calling through. Every other step runs for real. close() always calls through and counts
 * each call.
 */
#include "support/failing_serial_port.hpp"

int failing_serial_port::open_exclusive(std::string const& path, int& fd)
{
    // On the failing path the descriptor argument is left as the caller passed it.
    return step_ == "open" ? error_ : serial_port_linux::open_exclusive(path, fd);
}

int failing_serial_port::claim(int fd)
{
    return step_ == "claim" ? error_ : serial_port_linux::claim(fd);
}

int failing_serial_port::get_settings(int fd, termios& settings)
{
    return step_ == "get" ? error_ : serial_port_linux::get_settings(fd, settings);
}

int failing_serial_port::apply_settings(int fd, termios const& settings)
{
    return step_ == "apply" ? error_ : serial_port_linux::apply_settings(fd, settings);
}

void failing_serial_port::close(int fd)
{
    ++closed_;
    serial_port_linux::close(fd);
}
