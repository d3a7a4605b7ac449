/*
 * Builds the protocol error's text. Without text it is the fixed sentence; with text the text is
 * wrapped, so "x" gives "Unsupported response: x.". Every cause argument is ignored. Both std_base
 * overloads return the std::runtime_error side as std::exception.
 */
#include "kelvo/unsupported_response.hpp"

namespace kelvo {

unsupported_response::unsupported_response()
    : std::runtime_error("Unsupported response.")
{}

unsupported_response::unsupported_response(std::exception const&)
    : std::runtime_error("Unsupported response.")
{}

unsupported_response::unsupported_response(char const* text)
    : std::runtime_error(std::string("Unsupported response: ") + text + ".")
{}

unsupported_response::unsupported_response(char const* text, std::exception const&)
    : std::runtime_error(std::string("Unsupported response: ") + text + ".")
{}

unsupported_response::unsupported_response(std::string const& text)
    : std::runtime_error(std::string("Unsupported response: ") + text + ".")
{}

unsupported_response::unsupported_response(std::string const& text, std::exception const&)
    : std::runtime_error(std::string("Unsupported response: ") + text + ".")
{}

unsupported_response::~unsupported_response() = default;

std::exception& unsupported_response::std_base()
{
    return *this;
}

std::exception const& unsupported_response::std_base() const
{
    return *this;
}

}  // namespace kelvo
