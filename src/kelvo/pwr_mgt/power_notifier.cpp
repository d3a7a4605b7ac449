#include "kelvo/pwr_mgt/power_notifier.hpp"

namespace kelvo {
namespace pwr_mgt {

power_notifier::~power_notifier() = default;

}  // namespace pwr_mgt
}  // namespace kelvo
