/*
 * Defines connection_error's constructors, which do nothing; the cause is dropped.
 */
#include "kelvo/connection_error.hpp"

namespace kelvo {

connection_error::connection_error() = default;

connection_error::connection_error(std::exception const&) {}

connection_error::~connection_error() = default;

}  // namespace kelvo
