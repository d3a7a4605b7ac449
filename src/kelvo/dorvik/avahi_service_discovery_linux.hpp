#pragma once
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/simple-watch.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "kelvo/dorvik/service_discovery.hpp"

namespace kelvo {
namespace dorvik {

// DNS-SD through the Avahi daemon on the system bus, driven by Avahi's
// simple poll loop on the browser thread. Every Avahi object is made, used
// and freed on that thread; stop() and stop_browsing() only set a flag and
// wake the loop. Resolutions ask for IPv6 addresses.
class avahi_service_discovery_linux : public service_discovery {
public:
    avahi_service_discovery_linux() = default;
    ~avahi_service_discovery_linux() override;

    avahi_service_discovery_linux(avahi_service_discovery_linux const&) = delete;
    avahi_service_discovery_linux& operator=(avahi_service_discovery_linux const&) = delete;

    void run(events& to, std::function<void()> const& ready) override;
    void stop() override;
    void stop_browsing() override;
    void browse() override;
    void resolve(service const& s, std::chrono::milliseconds limit) override;

private:
    struct resolution {
        avahi_service_discovery_linux* owner;
        service of;
        AvahiServiceResolver* resolver = nullptr;
        AvahiTimeout* deadline = nullptr;
    };

    static void browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                        AvahiBrowserEvent event, char const* name, char const* type, char const* domain,
                        AvahiLookupResultFlags flags, void* context);
    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, char const* name, char const* type, char const* domain,
                         char const* host, AvahiAddress const* where, uint16_t port, AvahiStringList* text,
                         AvahiLookupResultFlags flags, void* context);
    static void timed_out(AvahiTimeout* timeout, void* context);
    static void client_changed(AvahiClient* client, AvahiClientState state, void* context);

    void loop();
    void end_browse_if_asked();
    void finish(resolution* r);
    void free_all();
    void wake();
    void trace_unavailable(char const* what, int error);

    events* to_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    std::list<resolution> resolutions_;
    // The mDNS protocol each instance was seen over, for its resolution.
    std::map<std::pair<std::string, std::uint32_t>, AvahiProtocol> protocols_;
    bool unavailable_traced_ = false;

    // Guards poll_ (read by stop() and stop_browsing() on other threads) and
    // the wait for stop() after a failure.
    std::mutex poll_mutex_;
    AvahiSimplePoll* poll_ = nullptr;
    std::condition_variable stopped_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> end_browse_{false};
};

}  // namespace dorvik
}  // namespace kelvo
