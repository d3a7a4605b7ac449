/*
 * Gives the four notification callbacks empty bodies, so a subclass must override only
 * established, rerouted and disconnected. It maps start, stop and running onto the engine's
 * attach, detach and attached for this object.
 */
#include "kelvo/listener.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {

listener::~listener() = default;

void listener::idling(kelvo::session&) {}

void listener::battery_status(kelvo::session&, kelvo::battery_status const&) {}

void listener::sync_required(kelvo::session&) {}

void listener::notification_received(kelvo::session&, int, std::string const&) {}

void listener::start()
{
    core::engine::attach(*this);
}

void listener::stop()
{
    core::engine::detach(*this);
}

bool listener::running() const
{
    return core::engine::attached(*this);
}

}  // namespace kelvo
