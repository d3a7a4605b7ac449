/*
 * Both constructors have empty bodies, and the cause-taking one does not store its argument.
 */
#include "kelvo/protocol_error.hpp"

namespace kelvo {

protocol_error::protocol_error() = default;

protocol_error::protocol_error(std::exception const&) {}

protocol_error::~protocol_error() = default;

}  // namespace kelvo
