/*
 * Constructs unexpected_response, the protocol error for a reply that was not expected. Without
 * text the message is "Unexpected response."; with text it wraps the text, so "bad id" reads
 * "Unexpected response: bad id.". Every cause argument is dropped.
 */
#include "kelvo/unexpected_response.hpp"

namespace kelvo {

unexpected_response::unexpected_response()
    : std::runtime_error("Unexpected response.")
{}

unexpected_response::unexpected_response(std::exception const&)
    : std::runtime_error("Unexpected response.")
{}

unexpected_response::unexpected_response(char const* text)
    : std::runtime_error(std::string("Unexpected response: ") + text + ".")
{}

unexpected_response::unexpected_response(char const* text, std::exception const&)
    : std::runtime_error(std::string("Unexpected response: ") + text + ".")
{}

unexpected_response::unexpected_response(std::string const& text)
    : std::runtime_error(std::string("Unexpected response: ") + text + ".")
{}

unexpected_response::unexpected_response(std::string const& text, std::exception const&)
    : std::runtime_error(std::string("Unexpected response: ") + text + ".")
{}

unexpected_response::~unexpected_response() = default;

// Resolves std_base to the std::runtime_error base, which is where what() comes from.
std::exception& unexpected_response::std_base()
{
    return *this;
}

std::exception const& unexpected_response::std_base() const
{
    return *this;
}

}  // namespace kelvo
