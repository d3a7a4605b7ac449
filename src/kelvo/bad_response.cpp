/*
 * Builds bad_response messages: "Bad response." without text, "Bad response: <text>." with it;
 * e.g. "short frame" gives "Bad response: short frame.".
 */
#include "kelvo/bad_response.hpp"

namespace kelvo {

bad_response::bad_response()
    : std::runtime_error("Bad response.")
{}

// The cause argument is ignored in every overload that takes one.
bad_response::bad_response(std::exception const&)
    : std::runtime_error("Bad response.")
{}

bad_response::bad_response(char const* text)
    : std::runtime_error(std::string("Bad response: ") + text + ".")
{}

bad_response::bad_response(char const* text, std::exception const&)
    : std::runtime_error(std::string("Bad response: ") + text + ".")
{}

bad_response::bad_response(std::string const& text)
    : std::runtime_error(std::string("Bad response: ") + text + ".")
{}

bad_response::bad_response(std::string const& text, std::exception const&)
    : std::runtime_error(std::string("Bad response: ") + text + ".")
{}

bad_response::~bad_response() = default;

// Both std_base overloads hand back the std::runtime_error base as std::exception.
std::exception& bad_response::std_base()
{
    return *this;
}

std::exception const& bad_response::std_base() const
{
    return *this;
}

}  // namespace kelvo
