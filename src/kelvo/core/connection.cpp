/*
 * Gives connection its destructor and a default placement that always throws.
 */
#include "kelvo/core/connection.hpp"

#include "kelvo/not_implemented.hpp"

namespace kelvo {
namespace core {

connection::~connection() = default;

connection::placement_t const& connection::placement() const
{
    throw kelvo::not_implemented("Device's placement is not known.");
}

}  // namespace core
}  // namespace kelvo
