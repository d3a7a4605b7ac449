#pragma once
#include "kelvo/core/device_message.hpp"

namespace kelvo {
namespace core {

// A link of a device was lost while others remain: every listener hears disconnected().
class session_reduced : public device_message {
public:
    explicit session_reduced(unsigned long long device_id);

protected:
    void deliver(listeners& listeners, session* s) override;
};

}  // namespace core
}  // namespace kelvo
