#pragma once
#include <string>

#include "kelvo/core/device_message.hpp"

namespace kelvo {
namespace core {

// Any device notification, with its number and raw parameter bytes (a copy).
class notification_received : public device_message {
public:
    notification_received(unsigned long long device_id, int id, std::string const& data);

protected:
    void deliver(listeners& listeners, session* s) override;

private:
    int const id_;
    std::string const data_;
};

}  // namespace core
}  // namespace kelvo
