/*
 * Opens a matched hidraw node as a read-write channel over its file descriptor. When the node
 * cannot be opened, or with `seize` cannot be locked, it traces the reason and returns null.
 */
#include "kelvo/usb/hidraw_handle_linux.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "kelvo/trace.hpp"
#include "kelvo/usb/hid_fd_channel.hpp"

namespace kelvo {
namespace usb {
namespace {

// The trace source and the function signature that every trace in open() passes.
char const source[] = "src/kelvo/usb/hidraw_handle_linux";
char const open_function[] =
    "virtual std::unique_ptr<kelvo::usb::hid_channel> kelvo::usb::hidraw_handle_linux::open(bool)";

}  // namespace

hidraw_handle_linux::hidraw_handle_linux(std::string node, std::string serial)
    : node_(std::move(node)), serial_(std::move(serial))
{
}

std::string hidraw_handle_linux::serial() const
{
    return serial_;
}

std::unique_ptr<hid_channel> hidraw_handle_linux::open(bool seize)
{
    int const fd = ::open(node_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first because tracing may change it; EACCES and EPERM get the permission
        // hint.
        int const reason = errno;
        if (reason == EACCES || reason == EPERM)
            tracef(source, __LINE__, open_function,
                   "Cannot open %s: permission denied. Install the udev rule data/udev/70-corvane.rules "
                   "(make install-udev) and plug the device in again.",
                   node_.c_str());
        else
            tracef(source, __LINE__, open_function, "Cannot open %s: %s.", node_.c_str(), std::strerror(reason));
        return nullptr;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; on that path fd is
    // closed because no channel is made from it.
    if (seize && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        tracef(source, __LINE__, open_function, "Cannot open %s: it is in use by another program.", node_.c_str());
        ::close(fd);
        return nullptr;
    }
    // Only a descriptor that is open, and locked when seizing, reaches the channel.
    return std::make_unique<hid_fd_channel>(fd);
}

}  // namespace usb
}  // namespace kelvo
