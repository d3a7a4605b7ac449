/*
 * A runtime error whose message is always "Operation timed out.". The cause is not stored, and
 * std_base returns the std::exception part.
 */
#include "kelvo/operation_timed_out.hpp"

namespace kelvo {

operation_timed_out::operation_timed_out()
    : std::runtime_error("Operation timed out.")
{}

operation_timed_out::operation_timed_out(std::exception const&)
    : std::runtime_error("Operation timed out.")
{}

operation_timed_out::~operation_timed_out() = default;

std::exception& operation_timed_out::std_base()
{
    return *this;
}

std::exception const& operation_timed_out::std_base() const
{
    return *this;
}

}  // namespace kelvo
