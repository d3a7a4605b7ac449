#include "kelvo/core/attach_listener.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace core {

attach_listener::attach_listener(kelvo::listener& l) : listener_(l) {}

void attach_listener::process(drivers&, listeners& listeners, sessions&)
{
    if (!listeners.emplace(&listener_, std::set<std::thread*>()).second)
        return;
    if (listeners.size() == 1)
        engine::start_drivers();
}

}  // namespace core
}  // namespace kelvo
