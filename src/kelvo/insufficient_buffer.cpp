/*
 * Sets a fixed text on std::logic_error and takes no detail; the cause is ignored. std_base()
 * returns the logic_error subobject, so is_logic_error() holds.
 */
#include "kelvo/insufficient_buffer.hpp"

namespace kelvo {

insufficient_buffer::insufficient_buffer()
    : std::logic_error("Insufficient buffer.")
{}

insufficient_buffer::insufficient_buffer(std::exception const&)
    : std::logic_error("Insufficient buffer")
{}

insufficient_buffer::~insufficient_buffer() = default;

std::exception& insufficient_buffer::std_base()
{
    return *this;
}

std::exception const& insufficient_buffer::std_base() const
{
    return *this;
}

}  // namespace kelvo
