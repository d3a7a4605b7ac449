/*
 * Answers whether a listener is in the engine's table; the cast only forms the key type.
 */
#include "kelvo/core/find_listener.hpp"

namespace kelvo {
namespace core {

find_listener::find_listener(kelvo::listener const& l) : listener_(l) {}

void find_listener::process(drivers&, listeners& listeners, sessions&)
{
    found_ = listeners.count(const_cast<kelvo::listener*>(&listener_)) != 0;
}

}  // namespace core
}  // namespace kelvo
