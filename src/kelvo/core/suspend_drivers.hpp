#pragma once
#include "kelvo/core/power_change.hpp"

namespace kelvo {
namespace core {

// Suspends every started driver before system sleep. Drivers that are not
// running (no listener attached) are left alone, so that the resumption
// after wake cannot start them.
class suspend_drivers : public power_change {
public:
    using power_change::power_change;

protected:
    void change(drivers& drivers) override;
};

}  // namespace core
}  // namespace kelvo
