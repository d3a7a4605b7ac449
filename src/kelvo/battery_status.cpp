/*
 * Builds battery_status values; copies deep-copy the optional charging flag, which a unique_ptr
 * holds and cannot share.
 */
#include "kelvo/battery_status.hpp"

namespace kelvo {

battery_status::battery_status(std::int32_t percent) : percent_(percent) {}

battery_status::battery_status(std::int32_t percent, bool charging)
    : percent_(percent), charging_(std::make_unique<bool>(charging))
{
}

battery_status::battery_status(battery_status const& other)
    : percent_(other.percent_), charging_(other.charging_ ? std::make_unique<bool>(*other.charging_) : nullptr)
{
}

battery_status& battery_status::operator=(battery_status const& other)
{
    if (this == &other)
        return *this;
    // Copies into a local first, then moves its flag in; the previous flag is freed on that
    // reassignment.
    battery_status copy(other);
    percent_ = copy.percent_;
    charging_ = std::move(copy.charging_);
    return *this;
}

battery_status::~battery_status() = default;

float battery_status::ratio() const
{
    // No clamping: a reported 150 gives 1.5 and -5 gives -0.05.
    return static_cast<float>(percent_) / 100.0f;
}

}  // namespace kelvo
