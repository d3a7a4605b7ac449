#pragma once
#include <cstdint>
#include <functional>

#include "kelvo/usb/usb_node.hpp"

struct udev;
struct udev_device;
struct udev_monitor;

namespace kelvo {
namespace usb {

// Follows the device nodes of one udev subsystem ("hidraw", "tty") whose
// parent is a USB device: enumerates those present, then the udev
// monitor's arrivals and removals, all on the thread calling run(). Nodes
// without a USB parent are not reported. Without udev it watches nothing
// and traces so once.
class udev_usb_watch_linux {
public:
    using arrival = std::function<void(usb_node const&)>;
    using removal = std::function<void(std::uint64_t entry)>;

    // `watched` names what goes unwatched in the trace ("USB HID training
    // computers").
    udev_usb_watch_linux(char const* subsystem, char const* watched);
    ~udev_usb_watch_linux();

    udev_usb_watch_linux(udev_usb_watch_linux const&) = delete;
    udev_usb_watch_linux& operator=(udev_usb_watch_linux const&) = delete;

    // Reports every node present, calls `ready`, then follows arrivals and
    // removals until stop().
    void run(arrival const& appeared, removal const& disappeared, std::function<void()> const& ready);
    // From another thread, while run() runs: makes it return soon.
    void stop();

private:
    void enumerate(udev* context, arrival const& appeared);
    void report(udev_device* device, arrival const& appeared);
    void follow(int monitor_fd, udev_monitor* monitor, arrival const& appeared, removal const& disappeared);
    void drain_wake_pipe();
    void trace_unavailable(char const* what);

    char const* subsystem_;
    char const* watched_;
    int wake_[2] = {-1, -1};
    bool unavailable_traced_ = false;
};

}  // namespace usb
}  // namespace kelvo
