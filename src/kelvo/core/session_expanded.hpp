#pragma once
#include "kelvo/core/device_message.hpp"
#include "kelvo/millis.hpp"

namespace kelvo {
namespace core {

// A further link of a device: every listener hears established() again.
class session_expanded : public device_message {
public:
    session_expanded(unsigned long long device_id, kelvo::millis delay);

protected:
    void deliver(listeners& listeners, session* s) override;

private:
    kelvo::millis const delay_;
};

}  // namespace core
}  // namespace kelvo
