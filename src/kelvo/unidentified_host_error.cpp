/*
 * Gives the host error a fixed text from both constructors and ignores any cause. The std_base
 * overloads return the object as its std::logic_error-based std::exception.
 */
#include "kelvo/unidentified_host_error.hpp"

namespace kelvo {

unidentified_host_error::unidentified_host_error()
    : std::logic_error("Unidentified host error.")
{}

unidentified_host_error::unidentified_host_error(std::exception const&)
    : std::logic_error("Unidentified host error.")
{}

unidentified_host_error::~unidentified_host_error() = default;

std::exception& unidentified_host_error::std_base()
{
    return *this;
}

std::exception const& unidentified_host_error::std_base() const
{
    return *this;
}

}  // namespace kelvo
