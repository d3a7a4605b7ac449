/*
 * A cancellation error built on interrupted, with the fixed message "Operation canceled." from
 * both constructors. The cause is not stored, and std_base returns the std::exception part.
 */
#include "kelvo/operation_canceled.hpp"

namespace kelvo {

operation_canceled::operation_canceled()
    : interrupted("Operation canceled.")
{}

operation_canceled::operation_canceled(std::exception const&)
    : interrupted("Operation canceled.")
{}

operation_canceled::~operation_canceled() = default;

std::exception& operation_canceled::std_base()
{
    return *this;
}

std::exception const& operation_canceled::std_base() const
{
    return *this;
}

}  // namespace kelvo
