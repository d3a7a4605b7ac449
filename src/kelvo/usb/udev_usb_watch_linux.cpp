/*
 * Watches one udev subsystem on the calling thread. run() first reports the nodes already present,
 * calls ready(), then polls the udev monitor together with a wake pipe until stop() writes a byte
 * to that pipe. Arrivals go through report(), which reads the node's device number and path and
 * its USB parent's ids and serial; removals carry only the device number. When udev, the monitor
 * or the enumeration is unavailable, the matching step is left out and traced once per watcher,
 * but ready() is still called.
 */
#include "kelvo/usb/udev_usb_watch_linux.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

#include "kelvo/trace.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/udev_usb_watch_linux";

// Deleters that let unique_ptr drop each udev object's reference when it goes out of scope.
struct udev_unref_context {
    void operator()(udev* context) const { udev_unref(context); }
};
struct udev_unref_device {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
struct udev_unref_monitor {
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};
struct udev_unref_enumerate {
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
};

using device_ptr = std::unique_ptr<udev_device, udev_unref_device>;

// Reads a hexadecimal id attribute such as idVendor: "1a2b" gives 0x1A2B. A missing attribute,
// text without a leading hex digit, or a value above 0xFFFF gives nullopt.
std::optional<std::uint16_t> usb_id(udev_device* usb_device, char const* attribute)
{
    char const* text = udev_device_get_sysattr_value(usb_device, attribute);
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    unsigned long const value = std::strtoul(text, &end, 16);
    if (end == text || value > 0xFFFF)
        return std::nullopt;
    return std::uint16_t(value);
}

}  // namespace

udev_usb_watch_linux::udev_usb_watch_linux(char const* subsystem, char const* watched)
    : subsystem_(subsystem), watched_(watched)
{
    // Non-blocking so that stop() cannot block on a full pipe and drain_wake_pipe() ends once the
    // pipe is empty. On failure both ends are -1, and follow() then returns at once.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

udev_usb_watch_linux::~udev_usb_watch_linux()
{
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

void udev_usb_watch_linux::run(arrival const& appeared, removal const& disappeared,
                               std::function<void()> const& ready)
{
    // A byte left by an earlier stop() would otherwise end this run's follow() immediately.
    drain_wake_pipe();
    std::unique_ptr<udev, udev_unref_context> context(udev_new());
    if (!context) {
        trace_unavailable("udev is not available");
        // ready() is still called so the caller is released; follow() then waits only on the wake
        // pipe.
        ready();
        follow(-1, nullptr, appeared, disappeared);
        return;
    }
    // The monitor is set up before the enumeration so that no arrival in
    // between is missed; the drivers ignore an entry reported twice.
    std::unique_ptr<udev_monitor, udev_unref_monitor> monitor(udev_monitor_new_from_netlink(context.get(), "udev"));
    // Stays -1 when the monitor cannot be created, filtered or started; follow() then polls only
    // the wake pipe.
    int monitor_fd = -1;
    if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), subsystem_, nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor.get()) >= 0)
        monitor_fd = udev_monitor_get_fd(monitor.get());
    else
        trace_unavailable("the udev monitor is not available");
    enumerate(context.get(), appeared);
    // ready() comes after the enumeration, so by then every node already present has been
    // reported.
    ready();
    follow(monitor_fd, monitor.get(), appeared, disappeared);
}

void udev_usb_watch_linux::stop()
{
    if (wake_[1] >= 0) {
        // The byte's value is never read; any data on the read end ends follow(). A failed write
        // is ignored.
        char const byte = 1;
        ssize_t ignored = ::write(wake_[1], &byte, 1);
        (void)ignored;
    }
}

void udev_usb_watch_linux::enumerate(udev* context, arrival const& appeared)
{
    std::unique_ptr<udev_enumerate, udev_unref_enumerate> found(udev_enumerate_new(context));
    if (!found || udev_enumerate_add_match_subsystem(found.get(), subsystem_) < 0 ||
        udev_enumerate_scan_devices(found.get()) < 0) {
        trace_unavailable("udev cannot list the devices");
        return;
    }
    udev_list_entry* entry = nullptr;
    // The macro steps `entry` through the list. Each device is made from its syspath and released
    // at the end of its iteration.
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(found.get()))
    {
        device_ptr device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        if (device)
            report(device.get(), appeared);
    }
}

void udev_usb_watch_linux::report(udev_device* device, arrival const& appeared)
{
    // The parent is owned by `device`.
    udev_device* usb_device = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    // A node with no USB device parent is not reported.
    if (!usb_device)
        return;
    usb_node node;
    // Removals carry the same device number, which is how the caller matches them to arrivals.
    node.entry = udev_device_get_devnum(device);
    char const* devnode = udev_device_get_devnode(device);
    // Null strings from udev become empty strings; missing or malformed ids stay nullopt.
    node.devnode = devnode ? devnode : "";
    node.vendor_id = usb_id(usb_device, "idVendor");
    node.product_id = usb_id(usb_device, "idProduct");
    char const* serial = udev_device_get_sysattr_value(usb_device, "serial");
    node.serial = serial ? serial : "";
    appeared(node);
}

void udev_usb_watch_linux::follow(int monitor_fd, udev_monitor* monitor, arrival const& appeared,
                                  removal const& disappeared)
{
    if (wake_[0] < 0)
        return;
    // When monitor_fd is -1, nfds is 1, so only the wake entry is polled.
    pollfd watched[2] = {{wake_[0], POLLIN, 0}, {monitor_fd, POLLIN, 0}};
    for (;;) {
        // A timeout of -1 waits without limit. EINTR restarts the wait; any other poll error ends
        // follow().
        if (poll(watched, monitor_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is checked first, so stop() wins even when a device event is also pending.
        if (watched[0].revents != 0)
            return;
        device_ptr device(udev_monitor_receive_device(monitor));
        // A failed receive yields null and is skipped.
        if (!device)
            continue;
        char const* action = udev_device_get_action(device.get());
        // Any action other than add or remove, such as change, is ignored.
        if (action && std::strcmp(action, "add") == 0)
            report(device.get(), appeared);
        else if (action && std::strcmp(action, "remove") == 0)
            disappeared(udev_device_get_devnum(device.get()));
    }
}

void udev_usb_watch_linux::drain_wake_pipe()
{
    char buffer[16];
    // Reads until the non-blocking pipe is empty or read fails.
    if (wake_[0] >= 0)
        while (::read(wake_[0], buffer, sizeof buffer) > 0) {
        }
}

void udev_usb_watch_linux::trace_unavailable(char const* what)
{
    // Only the first unavailability in the watcher's life is traced.
    if (unavailable_traced_)
        return;
    unavailable_traced_ = true;
    tracef(source, __LINE__, "void kelvo::usb::udev_usb_watch_linux::trace_unavailable(const char *)",
           "%s: %s are not watched.", what, watched_);
}

}  // namespace usb
}  // namespace kelvo
