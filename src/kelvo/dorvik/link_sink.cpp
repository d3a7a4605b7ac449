/*
 * Connects the discovery link sink to the engine: engine() returns one function-local static sink
 * whose publish and withdraw forward to core::engine, and publish passes 0 as its third argument.
 */
#include "kelvo/dorvik/link_sink.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace dorvik {
namespace {

class engine_link_sink : public link_sink {
public:
    void publish(unsigned long long device_id, core::connection* link) override
    {
        core::engine::publish(device_id, link, 0);
    }

    void withdraw(unsigned long long device_id, core::connection* link) override
    {
        core::engine::withdraw(device_id, link);
    }
};

}  // namespace

link_sink::~link_sink() = default;

link_sink& link_sink::engine()
{
    static engine_link_sink sink;
    return sink;
}

}  // namespace dorvik
}  // namespace kelvo
