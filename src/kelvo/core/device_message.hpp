#pragma once
#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// A message about one device id: it acts on the device's session, or on
// nothing when the id has no session (the device may have left meanwhile).
class device_message : public message {
public:
    explicit device_message(unsigned long long device_id) : device_id_(device_id) {}
    void process(drivers& drivers, listeners& listeners, sessions& sessions) final;

protected:
    virtual void deliver(listeners& listeners, session* s) = 0;
    virtual void unknown() {}

    unsigned long long const device_id_;
};

}  // namespace core
}  // namespace kelvo
