/*
 * Implements serial_port on Linux with open, flock, ioctl and termios. Each call returns 0, or
 * errno taken right after the system call that failed.
 */
#include "kelvo/usb/serial_port_linux.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kelvo {
namespace usb {

int serial_port_linux::open_exclusive(std::string const& path, int& fd)
{
    // Not blocking in open() on a modem line that shows no carrier; claim()
    // makes the descriptor blocking again.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close() can change it, and fd is reset to -1 so the caller is not
        // left holding a closed descriptor.
        int const error = errno;
        ::close(fd);
        fd = -1;
        return error;
    }
    return 0;
}

int serial_port_linux::claim(int fd)
{
    // F_SETFL with 0 clears every file status flag, O_NONBLOCK included; a failing TIOCEXCL skips
    // it.
    if (ioctl(fd, TIOCEXCL) != 0 || fcntl(fd, F_SETFL, 0) != 0)
        return errno;
    return 0;
}

int serial_port_linux::get_settings(int fd, termios& settings)
{
    return tcgetattr(fd, &settings) == 0 ? 0 : errno;
}

int serial_port_linux::apply_settings(int fd, termios const& settings)
{
    // TCSANOW applies the settings without waiting for pending output to drain.
    return tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : errno;
}

void serial_port_linux::close(int fd)
{
    ::close(fd);
}

std::unique_ptr<serial_port> platform_serial_port()
{
    return std::make_unique<serial_port_linux>();
}

}  // namespace usb
}  // namespace kelvo
