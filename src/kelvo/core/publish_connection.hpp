#pragma once
#include "kelvo/core/message.hpp"
#include "kelvo/millis.hpp"

namespace kelvo {
namespace core {
class connection;

// A driver found a link of a device: the device's session (made on its
// first link) gains it; the first link exposes the session to the
// listeners, a further one tells them of the new link.
class publish_connection : public message {
public:
    publish_connection(unsigned long long device_id, connection* link, kelvo::millis delay);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    unsigned long long const device_id_;
    connection* const link_;
    kelvo::millis const delay_;
};

}  // namespace core
}  // namespace kelvo
