/*
 * Pairs the owned descriptor with a non-blocking wake-up pipe. receive() polls both, so a byte
 * that interrupt() writes into the pipe makes a blocked receive() return ECANCELED. send() writes
 * exactly one 64-byte report: with send() and MSG_NOSIGNAL on sockets, or with write() otherwise.
 */
#include "kelvo/usb/hid_fd_channel.hpp"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace usb {
namespace {

bool is_socket(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

hid_fd_channel::hid_fd_channel(int fd) : fd_(fd), socket_(is_socket(fd))
{
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

hid_fd_channel::~hid_fd_channel()
{
    for (int fd : {fd_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

int hid_fd_channel::receive(hid_report& report, std::size_t& length)
{
    if (wake_[0] < 0)
        return EIO;
    pollfd watched[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Nothing ever reads the wake-up byte back. Once interrupt() has run, every later
        // receive() returns ECANCELED at once.
        if (watched[0].revents != 0)
            return ECANCELED;
        // More room than a report, so that a longer one shows in `length`.
        std::uint8_t buffer[hid_report::size * 2];
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return errno;
        // A read of zero bytes means end of file, for example a closed peer socket, and it is
        // reported as ENODEV.
        if (got == 0)
            return ENODEV;
        // `length` is the whole count read, up to 128, while only the first 64 bytes are copied.
        // For example, a 70-byte read gives length 70 and a 64-byte report.
        length = std::size_t(got);
        for (std::size_t i = 0; i < length && i < hid_report::size; ++i)
            report[i] = buffer[i];
        return 0;
    }
}

int hid_fd_channel::send(hid_report const& report)
{
    for (;;) {
        ssize_t sent = socket_ ? ::send(fd_, report.bytes.data(), hid_report::size, MSG_NOSIGNAL)
                               : ::write(fd_, report.bytes.data(), hid_report::size);
        if (sent == ssize_t(hid_report::size))
            return 0;
        if (sent < 0 && errno == EINTR)
            continue;
        // A partial write and every error other than EINVAL are both reported as EIO.
        return sent < 0 && errno == EINVAL ? EINVAL : EIO;
    }
}

void hid_fd_channel::interrupt()
{
    if (wake_[1] >= 0) {
        char const byte = 1;
        ssize_t ignored = ::write(wake_[1], &byte, 1);
        (void)ignored;
    }
}

}  // namespace usb
}  // namespace kelvo
