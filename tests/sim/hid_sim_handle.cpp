/*
 * Each open() makes a fresh socket pair. A new framing serves the device on one end, replacing the
 * previous one, and the host gets a channel on the other end.
 */
#include "sim/hid_sim_handle.hpp"

#include <sys/socket.h>

#include "kelvo/usb/hid_fd_channel.hpp"

namespace sim {

hid_sim_handle::hid_sim_handle(std::string serial, device_port& device)
    : serial_(std::move(serial)), device_(device)
{
}

hid_sim_handle::~hid_sim_handle() = default;

std::unique_ptr<kelvo::usb::hid_channel> hid_sim_handle::open(bool)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    std::lock_guard<std::mutex> held(mutex_);
    // The old framing is destroyed, and its thread joined, before the new one starts, so only one
    // framing serves the device.
    framing_.reset();
    framing_ = std::make_unique<hid_framing>(device_, ends[1]);
    return std::make_unique<kelvo::usb::hid_fd_channel>(ends[0]);
}

hid_framing* hid_sim_handle::framing()
{
    std::lock_guard<std::mutex> held(mutex_);
    return framing_.get();
}

void hid_sim_handle::unplug()
{
    std::lock_guard<std::mutex> held(mutex_);
    if (framing_)
        framing_->disconnect();
}

}  // namespace sim
