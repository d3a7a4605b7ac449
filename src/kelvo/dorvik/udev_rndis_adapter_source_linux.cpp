/*
 * Reports the network interfaces whose parent USB device carries the configured vendor and product
 * ids. run() first lists those already present in one matched() call and signals ready(), then
 * follows udev add and remove events until stop(). The loop blocks in poll() on the udev monitor
 * and an eventfd: stop() sets stopping_ and bumps the eventfd, and the loop checks the flag again
 * on every wake. Without udev, run() reports an empty list; without a monitor, it reports the
 * present list. In both cases it then just waits for stop().
 */
#include "kelvo/dorvik/udev_rndis_adapter_source_linux.hpp"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kelvo/dorvik/rndis_ids.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace dorvik {
namespace {

char const source[] = "src/kelvo/dorvik/udev_rndis_adapter_source_linux";

// Reads the USB attribute as hexadecimal text, so "1a2b" matches 0x1a2b; a missing attribute never
// matches.
bool has_id(udev_device* usb, char const* attribute, std::uint16_t id)
{
    char const* text = udev_device_get_sysattr_value(usb, attribute);
    return text && std::strtoul(text, nullptr, 16) == id;
}

// Prefers the IFINDEX property and falls back to the ifindex attribute; 0 stands for no index,
// whether the text is absent or not a number.
std::uint32_t interface_index(udev_device* device)
{
    char const* text = udev_device_get_property_value(device, "IFINDEX");
    if (!text)
        text = udev_device_get_sysattr_value(device, "ifindex");
    return text ? std::uint32_t(std::strtoul(text, nullptr, 10)) : 0;
}

}  // namespace

udev_rndis_adapter_source_linux::udev_rndis_adapter_source_linux(std::uint16_t vendor_id, std::uint16_t product_id)
    : vendor_id_(vendor_id), product_id_(product_id), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

udev_rndis_adapter_source_linux::~udev_rndis_adapter_source_linux()
{
    if (wake_ >= 0)
        ::close(wake_);
}

void udev_rndis_adapter_source_linux::run(events& to, std::function<void()> const& ready)
{
    // Clears both the flag and any count left in the eventfd, so a stop() made before this run
    // does not end it at once.
    stopping_ = false;
    std::uint64_t drained = 0;
    while (wake_ >= 0 && ::read(wake_, &drained, sizeof drained) > 0) {
    }
    udev* context = udev_new();
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    // A monitor that cannot be filtered to the net subsystem, or cannot start receiving, is
    // treated as no monitor.
    if (monitor && (udev_monitor_filter_add_match_subsystem_devtype(monitor, "net", nullptr) < 0 ||
                    udev_monitor_enable_receiving(monitor) < 0)) {
        udev_monitor_unref(monitor);
        monitor = nullptr;
    }
    if (!monitor)
        trace_unavailable(context ? "no udev monitor" : "no udev");
    // The first report is made even when nothing is found, and before ready(), so the caller sees
    // the present set first.
    to.matched(context ? present(context) : std::vector<adapter>{});
    ready();
    if (monitor)
        follow(monitor, to);
    else
        wait_for_stop();
    udev_monitor_unref(monitor);
    udev_unref(context);
}

void udev_rndis_adapter_source_linux::stop()
{
    stopping_ = true;
    std::uint64_t const one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
        // A full counter wakes the loop just as well.
    }
}

std::vector<rndis_adapter_source::adapter> udev_rndis_adapter_source_linux::present(udev* context)
{
    std::vector<adapter> found;
    udev_enumerate* enumeration = udev_enumerate_new(context);
    if (!enumeration)
        return found;
    udev_enumerate_add_match_subsystem(enumeration, "net");
    udev_enumerate_scan_devices(enumeration);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration))
    {
        udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!device)
            continue;
        if (auto const match = matching(device))
            found.push_back(*match);
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumeration);
    return found;
}

std::optional<rndis_adapter_source::adapter> udev_rndis_adapter_source_linux::matching(udev_device* device) const
{
    // The parent found this way belongs to device and is not released here.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!usb || !has_id(usb, "idVendor", vendor_id_) || !has_id(usb, "idProduct", product_id_))
        return std::nullopt;
    std::uint32_t const index = interface_index(device);
    if (index == 0)
        return std::nullopt;
    // The interface index fills the first and third fields; the serial is set only when the USB
    // device reports one.
    adapter found{index, std::nullopt, index};
    if (char const* serial = udev_device_get_sysattr_value(usb, "serial"))
        found.serial = serial;
    return found;
}

void udev_rndis_adapter_source_linux::follow(udev_monitor* monitor, events& to)
{
    while (!stopping_) {
        // Rebuilt each turn because poll() writes revents; a wake on the eventfd alone just loops
        // back to test stopping_.
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            trace_unavailable("poll failed");
            wait_for_stop();
            return;
        }
        if (!(fds[0].revents & POLLIN))
            continue;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device)
            continue;
        char const* action = udev_device_get_action(device);
        if (action && std::strcmp(action, "add") == 0) {
            if (auto const match = matching(device))
                to.matched({*match});
        } else if (action && std::strcmp(action, "remove") == 0) {
            // The USB device may be gone already: the driver ignores
            // entries it never matched.
            if (std::uint32_t const index = interface_index(device))
                to.terminated({index});
        }
        udev_device_unref(device);
    }
}

void udev_rndis_adapter_source_linux::wait_for_stop()
{
    // The eventfd is not drained here, so once stop() has written to it, poll() returns at once
    // and the flag ends the loop; an error other than EINTR returns early.
    while (!stopping_) {
        pollfd fd{wake_, POLLIN, 0};
        if (poll(&fd, 1, -1) < 0 && errno != EINTR)
            return;
    }
}

void udev_rndis_adapter_source_linux::trace_unavailable(char const* what)
{
    // Traced at most once per object, as the flag is never reset between runs.
    if (unavailable_traced_)
        return;
    unavailable_traced_ = true;
    tracef(source, __LINE__, "void kelvo::dorvik::udev_rndis_adapter_source_linux::trace_unavailable(const char *)",
           "%s: network device adapters are not watched.", what);
}

std::unique_ptr<rndis_adapter_source> platform_rndis_adapter_source()
{
    return std::make_unique<udev_rndis_adapter_source_linux>(rndis_vendor_id, rndis_product_id);
}

}  // namespace dorvik
}  // namespace kelvo
