/*
 * Both constructors set the fixed text "Insufficient permissions." on std::runtime_error and
 * ignore any cause. std_base() returns the runtime_error subobject, so is_runtime_error() holds.
 */
#include "kelvo/insufficient_permissions.hpp"

namespace kelvo {

insufficient_permissions::insufficient_permissions()
    : std::runtime_error("Insufficient permissions.")
{}

insufficient_permissions::insufficient_permissions(std::exception const&)
    : std::runtime_error("Insufficient permissions.")
{}

insufficient_permissions::~insufficient_permissions() = default;

std::exception& insufficient_permissions::std_base()
{
    return *this;
}

std::exception const& insufficient_permissions::std_base() const
{
    return *this;
}

}  // namespace kelvo
