#pragma once
#include "kelvo/core/device_message.hpp"

namespace kelvo {
namespace core {

// The device asked for a synchronisation.
class sync_required : public device_message {
public:
    explicit sync_required(unsigned long long device_id);

protected:
    void deliver(listeners& listeners, session* s) override;
};

}  // namespace core
}  // namespace kelvo
