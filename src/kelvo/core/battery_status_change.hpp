#pragma once
#include <optional>

#include "kelvo/core/device_message.hpp"

namespace kelvo {
namespace core {

// The device reported its battery level, with the charging flag or without.
class battery_status_change : public device_message {
public:
    battery_status_change(unsigned long long device_id, int percent);
    battery_status_change(unsigned long long device_id, int percent, bool charging);

protected:
    void deliver(listeners& listeners, session* s) override;
    void unknown() override;

private:
    int const percent_;
    std::optional<bool> const charging_;
};

}  // namespace core
}  // namespace kelvo
