/*
 * Every constructor of this busy error ignores its cause; without text the message is "Device
 * busy.". std_base hands back the object as its std::exception, in both constness forms.
 */
#include "kelvo/device_busy.hpp"

namespace kelvo {

device_busy::device_busy()
    : sharing_error("Device busy.")
{}

device_busy::device_busy(std::exception const&)
    : sharing_error("Device busy.")
{}

device_busy::device_busy(char const* text)
    : sharing_error(text)
{}

device_busy::device_busy(char const* text, std::exception const&)
    : sharing_error(text)
{}

device_busy::device_busy(std::string const& text)
    : sharing_error(text)
{}

device_busy::device_busy(std::string const& text, std::exception const&)
    : sharing_error(text)
{}

device_busy::~device_busy() = default;

std::exception& device_busy::std_base()
{
    return *this;
}

std::exception const& device_busy::std_base() const
{
    return *this;
}

}  // namespace kelvo
