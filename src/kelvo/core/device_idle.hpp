#pragma once
#include "kelvo/core/device_message.hpp"

namespace kelvo {
namespace core {

// The device reported that it is idle.
class device_idle : public device_message {
public:
    explicit device_idle(unsigned long long device_id);

protected:
    void deliver(listeners& listeners, session* s) override;
    void unknown() override;
};

}  // namespace core
}  // namespace kelvo
