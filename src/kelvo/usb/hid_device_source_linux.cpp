#include "kelvo/usb/hid_device_source_linux.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "kelvo/trace.hpp"
#include "kelvo/usb/hid_driver.hpp"
#include "kelvo/usb/hidraw_handle_linux.hpp"
#include "kelvo/usb/usb_ids.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/hid_device_source_linux";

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

bool has_id(udev_device* usb_device, char const* attribute, std::uint16_t wanted)
{
    char const* text = udev_device_get_sysattr_value(usb_device, attribute);
    if (!text)
        return false;
    char* end = nullptr;
    unsigned long const value = std::strtoul(text, &end, 16);
    return end != text && value == wanted;
}

}  // namespace

hid_device_source_linux::hid_device_source_linux(std::uint16_t vendor_id, std::uint16_t product_id)
    : vendor_id_(vendor_id), product_id_(product_id)
{
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

hid_device_source_linux::~hid_device_source_linux()
{
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

void hid_device_source_linux::run(hid_device_events& events, std::function<void()> const& ready)
{
    drain_wake_pipe();
    std::unique_ptr<udev, udev_unref_context> context(udev_new());
    if (!context) {
        trace_unavailable("udev is not available");
        ready();
        follow(-1, nullptr, events);
        return;
    }
    // The monitor is set up before the enumeration so that no arrival in
    // between is missed; appeared() ignores an entry reported twice.
    std::unique_ptr<udev_monitor, udev_unref_monitor> monitor(udev_monitor_new_from_netlink(context.get(), "udev"));
    int monitor_fd = -1;
    if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor.get()) >= 0)
        monitor_fd = udev_monitor_get_fd(monitor.get());
    else
        trace_unavailable("the udev monitor is not available");
    enumerate(context.get(), events);
    ready();
    follow(monitor_fd, monitor.get(), events);
}

void hid_device_source_linux::stop()
{
    if (wake_[1] >= 0) {
        char const byte = 1;
        ssize_t ignored = ::write(wake_[1], &byte, 1);
        (void)ignored;
    }
}

void hid_device_source_linux::enumerate(udev* context, hid_device_events& events)
{
    std::unique_ptr<udev_enumerate, udev_unref_enumerate> found(udev_enumerate_new(context));
    if (!found || udev_enumerate_add_match_subsystem(found.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(found.get()) < 0) {
        trace_unavailable("udev cannot list the hidraw devices");
        return;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(found.get()))
    {
        device_ptr device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        if (device)
            report_if_matching(device.get(), events);
    }
}

void hid_device_source_linux::report_if_matching(udev_device* device, hid_device_events& events)
{
    // The parent is owned by `device`.
    udev_device* usb_device = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    char const* node = udev_device_get_devnode(device);
    if (!usb_device || !node || !has_id(usb_device, "idVendor", vendor_id_) ||
        !has_id(usb_device, "idProduct", product_id_))
        return;
    char const* serial = udev_device_get_sysattr_value(usb_device, "serial");
    events.appeared(udev_device_get_devnum(device), std::make_shared<hidraw_handle_linux>(node, serial ? serial : ""));
}

void hid_device_source_linux::follow(int monitor_fd, udev_monitor* monitor, hid_device_events& events)
{
    if (wake_[0] < 0)
        return;
    pollfd watched[2] = {{wake_[0], POLLIN, 0}, {monitor_fd, POLLIN, 0}};
    for (;;) {
        if (poll(watched, monitor_fd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents != 0)
            return;
        device_ptr device(udev_monitor_receive_device(monitor));
        if (!device)
            continue;
        char const* action = udev_device_get_action(device.get());
        if (action && std::strcmp(action, "add") == 0)
            report_if_matching(device.get(), events);
        else if (action && std::strcmp(action, "remove") == 0)
            events.disappeared(udev_device_get_devnum(device.get()));
    }
}

void hid_device_source_linux::drain_wake_pipe()
{
    char buffer[16];
    if (wake_[0] >= 0)
        while (::read(wake_[0], buffer, sizeof buffer) > 0) {
        }
}

void hid_device_source_linux::trace_unavailable(char const* what)
{
    if (unavailable_traced_)
        return;
    unavailable_traced_ = true;
    tracef(source, __LINE__, "void kelvo::usb::hid_device_source_linux::trace_unavailable(const char *)",
           "%s: USB HID training computers are not watched.", what);
}

std::unique_ptr<hid_device_source> make_platform_hid_source()
{
    return std::make_unique<hid_device_source_linux>(maker_vendor_id, hid_product_id);
}

}  // namespace usb
}  // namespace kelvo
