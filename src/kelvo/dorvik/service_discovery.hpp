#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo {
namespace dorvik {

// DNS-SD for the network devices: browses for "_kelvo-ftp._tcp" in "local"
// and resolves the instances found. Everything it reports, and every call
// but stop() and stop_browsing(), happens on the browser thread that runs
// run().
class service_discovery {
public:
    // One announced instance, on the network interface it was seen on.
    struct service {
        std::string name;
        std::uint32_t interface_index = 0;
    };

    // One address of a resolved instance. `family` is AF_INET or AF_INET6;
    // `interface_index` is the interface it was resolved on (the scope of a
    // link-local address).
    struct address {
        int family = 0;
        std::string text;
        std::uint16_t port = 0;
        std::uint32_t interface_index = 0;
    };

    class events {
    public:
        virtual ~events();
        virtual void found(service const& s) = 0;
        virtual void resolved(service const& s, std::vector<address> const& addresses) = 0;
        // The resolution failed or timed out; the service is let go.
        virtual void not_resolved(service const& s) = 0;
        virtual void removed(service const& s) = 0;
        // The browse ended after stop_browsing().
        virtual void browsing_stopped() = 0;
    };

    static char const* service_type() { return "_kelvo-ftp._tcp"; }
    static char const* domain() { return "local"; }

    virtual ~service_discovery();

    // Starts browsing, calls `ready`, then reports until stop(). Without a
    // DNS-SD service it says so once, calls `ready` and waits for stop().
    virtual void run(events& to, std::function<void()> const& ready) = 0;
    // Any thread, while run() runs: makes it return soon.
    virtual void stop() = 0;
    // Any thread: ends the current browse; browsing_stopped() follows.
    virtual void stop_browsing() = 0;
    // Browser thread: browses again.
    virtual void browse() = 0;
    // Browser thread: resolves `s`; resolved() or not_resolved() follows
    // within `limit`.
    virtual void resolve(service const& s, std::chrono::milliseconds limit) = 0;
};

// The platform's DNS-SD (Avahi on Linux).
std::unique_ptr<service_discovery> platform_service_discovery();

}  // namespace dorvik
}  // namespace kelvo
