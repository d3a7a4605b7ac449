/*
 * Both constructors are empty; a given cause is not stored.
 */
#include "kelvo/device_error.hpp"

namespace kelvo {

device_error::device_error() = default;

device_error::device_error(std::exception const&) {}

device_error::~device_error() = default;

}  // namespace kelvo
