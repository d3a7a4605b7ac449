#pragma once
#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {
class connection;

// A driver lost a link: it is closed, taken from its session and deleted.
// The last link conceals the session; an earlier one tells the listeners.
// A link that is not one of the device's session is left alone: it may
// belong to another device, or have been deleted already.
class withdraw_connection : public message {
public:
    withdraw_connection(unsigned long long device_id, connection* link);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    unsigned long long const device_id_;
    connection* const link_;
};

}  // namespace core
}  // namespace kelvo
