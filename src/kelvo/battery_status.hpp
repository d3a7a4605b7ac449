#pragma once
#include <cstdint>
#include <memory>

namespace kelvo {

// A battery's charge in percent as the device reports it (not checked), and
// whether it is charging when the device says so.
class battery_status {
public:
    battery_status() = default;
    explicit battery_status(std::int32_t percent);
    battery_status(std::int32_t percent, bool charging);
    battery_status(battery_status const& other);
    battery_status& operator=(battery_status const& other);
    ~battery_status();

    std::int32_t percent() const { return percent_; }
    operator int() const { return percent_; }
    // percent / 100 in single precision.
    float ratio() const;
    // Explicit, so that arithmetic on a status picks the percent unambiguously.
    explicit operator float() const { return ratio(); }

    bool has_charging() const { return charging_ != nullptr; }
    // False when the device did not say.
    bool is_charging() const { return charging_ != nullptr && *charging_; }

private:
    std::int32_t percent_ = 0;
    std::unique_ptr<bool> charging_;
};

}  // namespace kelvo
