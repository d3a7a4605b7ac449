#pragma once
#include "kelvo/core/query.hpp"
#include "kelvo/millis.hpp"

namespace kelvo {
namespace core {

// A device's first link: every listener is told of the device on an event
// thread that lives as long as the device is present.
class expose_session : public query {
public:
    expose_session(unsigned long long device_id, kelvo::millis delay);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    unsigned long long const device_id_;
    kelvo::millis const delay_;
};

}  // namespace core
}  // namespace kelvo
