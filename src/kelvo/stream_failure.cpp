#include "kelvo/stream_failure.hpp"

namespace kelvo {

// Constructs stream_failure with the fixed text "Stream failure." whatever the cause; std_base
// returns the object as its std::exception.
stream_failure::stream_failure()
    : std::ios_base::failure("Stream failure.")
{}

// The cause is not kept, and its text does not reach what().
stream_failure::stream_failure(std::exception const&)
    : std::ios_base::failure("Stream failure.")
{}

stream_failure::~stream_failure() = default;

std::exception& stream_failure::std_base()
{
    return *this;
}

std::exception const& stream_failure::std_base() const
{
    return *this;
}

}  // namespace kelvo
