/*
 * Defines system_error's empty constructors; the cause passed to one of them is ignored.
 */
#include "kelvo/system_error.hpp"

namespace kelvo {

system_error::system_error() = default;

system_error::system_error(std::exception const&) {}

system_error::~system_error() = default;

}  // namespace kelvo
