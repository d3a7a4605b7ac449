#pragma once
#include <atomic>
#include <cstdint>
#include <optional>

#include "kelvo/dorvik/rndis_adapter_source.hpp"

struct udev;
struct udev_device;
struct udev_monitor;

namespace kelvo {
namespace dorvik {

// Finds the network interfaces whose USB device has the given vendor and
// product ids through libudev: enumerates those present, then follows the
// udev monitor. An adapter's entry is its interface index; its serial is
// the USB device's serial number. Without udev it watches nothing and says
// so once.
class udev_rndis_adapter_source_linux : public rndis_adapter_source {
public:
    udev_rndis_adapter_source_linux(std::uint16_t vendor_id, std::uint16_t product_id);
    ~udev_rndis_adapter_source_linux() override;

    udev_rndis_adapter_source_linux(udev_rndis_adapter_source_linux const&) = delete;
    udev_rndis_adapter_source_linux& operator=(udev_rndis_adapter_source_linux const&) = delete;

    void run(events& to, std::function<void()> const& ready) override;
    void stop() override;

private:
    std::vector<adapter> present(udev* context);
    std::optional<adapter> matching(udev_device* device) const;
    void follow(udev_monitor* monitor, events& to);
    void wait_for_stop();
    void trace_unavailable(char const* what);

    std::uint16_t const vendor_id_;
    std::uint16_t const product_id_;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    bool unavailable_traced_ = false;
};

}  // namespace dorvik
}  // namespace kelvo
