/*
 * Builds the device error's text, either a fixed sentence or the caller's text unchanged. The
 * cause argument in the overloads that take one is ignored, so what() never includes it. Both
 * std_base overloads return the object itself as its std::runtime_error-based std::exception.
 */
#include "kelvo/unidentified_device_error.hpp"

namespace kelvo {

unidentified_device_error::unidentified_device_error()
    : std::runtime_error("Unidentified device error.")
{}

unidentified_device_error::unidentified_device_error(std::exception const&)
    : std::runtime_error("Unidentified device error.")
{}

unidentified_device_error::unidentified_device_error(char const* text)
    : std::runtime_error(text)
{}

unidentified_device_error::unidentified_device_error(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

unidentified_device_error::unidentified_device_error(std::string const& text)
    : std::runtime_error(text)
{}

unidentified_device_error::unidentified_device_error(std::string const& text, std::exception const&)
    : std::runtime_error(text)
{}

unidentified_device_error::~unidentified_device_error() = default;

std::exception& unidentified_device_error::std_base()
{
    return *this;
}

std::exception const& unidentified_device_error::std_base() const
{
    return *this;
}

}  // namespace kelvo
