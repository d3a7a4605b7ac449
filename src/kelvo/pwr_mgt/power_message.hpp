#pragma once

namespace kelvo {
namespace pwr_mgt {

// The system power messages that the power driver tells apart, by their
// numbers. A backend delivers the ones its system has; any other number is
// only traced.
namespace power_message {
constexpr unsigned long can_system_sleep = 0xE0000270;
constexpr unsigned long system_will_sleep = 0xE0000280;
constexpr unsigned long system_will_not_sleep = 0xE0000290;
constexpr unsigned long system_has_powered_on = 0xE0000300;
constexpr unsigned long system_will_power_on = 0xE0000320;
}  // namespace power_message

}  // namespace pwr_mgt
}  // namespace kelvo
