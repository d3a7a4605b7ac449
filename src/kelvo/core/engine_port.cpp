/*
 * Gives the library's engine_port: an unnamed forwarder passes each driver and link call straight
 * on to the matching static member of engine, so drivers and links depend only on the port.
 * engine() hands every caller the same function-local forwarder, which is built on first use.
 */
#include "kelvo/core/engine_port.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace core {
namespace {

// Posts to the library's engine.
class engine_forwarder : public engine_port {
public:
    void publish(unsigned long long device_id, connection* link, kelvo::millis delay) override
    {
        engine::publish(device_id, link, delay);
    }
    void withdraw(unsigned long long device_id, connection* link) override { engine::withdraw(device_id, link); }
    void notification_received(unsigned long long device_id, int id, std::string const& parameters) override
    {
        engine::notification_received(device_id, id, parameters);
    }
    void idling(unsigned long long device_id) override { engine::idling(device_id); }
    void battery_status_change(unsigned long long device_id, int percent) override
    {
        engine::battery_status_change(device_id, percent);
    }
    void battery_status_change(unsigned long long device_id, int percent, bool charging) override
    {
        engine::battery_status_change(device_id, percent, charging);
    }
    void sync_required(unsigned long long device_id) override { engine::sync_required(device_id); }
    // The caller's mutex and condition go through unchanged, and the answer is engine's own.
    bool suspend_drivers(std::mutex& m, std::condition_variable& c) override
    {
        return engine::suspend_drivers(m, c);
    }
    void resume_drivers(std::mutex& m, std::condition_variable& c) override { engine::resume_drivers(m, c); }
};

}  // namespace

engine_port::~engine_port() = default;

engine_port& engine_port::engine()
{
    // The forwarder has no state, so one instance serves every driver and link.
    static engine_forwarder forwarder;
    return forwarder;
}

}  // namespace core
}  // namespace kelvo
