#pragma once

namespace kelvo {
namespace core {
class connection;
}

namespace dorvik {

// Where the discovery driver hands its links: the engine (engine()), or a
// recorder in tests. Both calls only queue and return at once; the engine
// owns a published link until it has withdrawn and deleted it.
class link_sink {
public:
    virtual ~link_sink();

    static link_sink& engine();

    virtual void publish(unsigned long long device_id, core::connection* link) = 0;
    virtual void withdraw(unsigned long long device_id, core::connection* link) = 0;
};

}  // namespace dorvik
}  // namespace kelvo
