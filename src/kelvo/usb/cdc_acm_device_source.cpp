/*
 * Defines the out-of-line virtual destructors of the tty source and its event interface.
 */
#include "kelvo/usb/cdc_acm_device_source.hpp"

namespace kelvo {
namespace usb {

cdc_acm_device_events::~cdc_acm_device_events() = default;
cdc_acm_device_source::~cdc_acm_device_source() = default;

}  // namespace usb
}  // namespace kelvo
