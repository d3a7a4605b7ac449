/*
 * Supplies the production engine_poster. engine_forwarder passes each call straight on to the
 * matching static function of core::engine, and engine() hands out one shared instance of it.
 */
#include "kelvo/usb/engine_poster.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace usb {
namespace {

// Posts to the library's engine.
class engine_forwarder : public engine_poster {
public:
    void publish(unsigned long long device_id, core::connection* link) override
    {
        core::engine::publish(device_id, link, 0);
    }
    void withdraw(unsigned long long device_id, core::connection* link) override
    {
        core::engine::withdraw(device_id, link);
    }
    void notification_received(unsigned long long device_id, int id, std::string const& parameters) override
    {
        core::engine::notification_received(device_id, id, parameters);
    }
    void idling(unsigned long long device_id) override { core::engine::idling(device_id); }
    void battery_status_change(unsigned long long device_id, int percent) override
    {
        core::engine::battery_status_change(device_id, percent);
    }
    void battery_status_change(unsigned long long device_id, int percent, bool charging) override
    {
        core::engine::battery_status_change(device_id, percent, charging);
    }
    void sync_required(unsigned long long device_id) override { core::engine::sync_required(device_id); }
};

}  // namespace

engine_poster::~engine_poster() = default;

engine_poster& engine_poster::engine()
{
    // A function-local static is built once, on the first call; C++11 makes that initialisation
    // thread-safe. It lives until the program exits, so every caller gets the same forwarder.
    static engine_forwarder forwarder;
    return forwarder;
}

}  // namespace usb
}  // namespace kelvo
