#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {
namespace dorvik {

// Watches for the network adapters that the devices present on USB (RNDIS,
// the maker's vendor id and product id 9). Reports run on the matcher
// thread that runs run().
class rndis_adapter_source {
public:
    // One adapter: `entry` identifies it until it is gone; its USB serial
    // number when the device has one; its network interface.
    struct adapter {
        std::uint64_t entry = 0;
        std::optional<std::string> serial;
        std::uint32_t interface_index = 0;
    };

    class events {
    public:
        virtual ~events();
        // Adapters that arrived; once when watching begins with every
        // adapter present then, even none.
        virtual void matched(std::vector<adapter> const& adapters) = 0;
        virtual void terminated(std::vector<std::uint64_t> const& entries) = 0;
    };

    virtual ~rndis_adapter_source();

    // Reports the adapters present, calls `ready`, then follows arrivals
    // and removals until stop(). Without a device manager it says so once,
    // reports an empty arrival, calls `ready` and waits for stop().
    virtual void run(events& to, std::function<void()> const& ready) = 0;
    // Any thread, while run() runs: makes it return soon.
    virtual void stop() = 0;
};

// The platform's device manager (udev on Linux), watching for the maker's
// RNDIS adapters.
std::unique_ptr<rndis_adapter_source> platform_rndis_adapter_source();

}  // namespace dorvik
}  // namespace kelvo
