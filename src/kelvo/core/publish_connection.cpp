/*
 * Adds a found link to its device's session on the engine thread, making the session on the first
 * link.
 */
#include "kelvo/core/publish_connection.hpp"

#include <memory>

#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

publish_connection::publish_connection(unsigned long long device_id, connection* link, kelvo::millis delay)
    : device_id_(device_id), link_(link), delay_(delay)
{
}

void publish_connection::process(drivers&, listeners&, sessions& sessions)
{
    // operator[] inserts a null entry for an unknown device, which the next line fills with a
    // session the engine keeps.
    session*& s = sessions[device_id_];
    if (!s)
        s = engine::instance().keep_session(std::make_shared<session>(device_id_));
    if (s->add(link_, false))
        engine::expose(device_id_, delay_);
    else
        engine::expanded(device_id_, delay_);
}

}  // namespace core
}  // namespace kelvo
