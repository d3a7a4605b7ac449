/*
 * Both constructors leave the object empty; a given cause is dropped.
 */
#include "kelvo/host_error.hpp"

namespace kelvo {

host_error::host_error() = default;

host_error::host_error(std::exception const&) {}

host_error::~host_error() = default;

}  // namespace kelvo
