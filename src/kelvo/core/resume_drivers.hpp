#pragma once
#include "kelvo/core/power_change.hpp"

namespace kelvo {
namespace core {

// Resumes the drivers after wake, when they were suspended.
class resume_drivers : public power_change {
public:
    using power_change::power_change;

protected:
    void change(drivers& drivers) override;
};

}  // namespace core
}  // namespace kelvo
