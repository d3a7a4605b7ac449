/*
 * Builds bad_data messages: "Bad data." alone, or "Bad data: <text>." when a text is given.
 */
#include "kelvo/bad_data.hpp"

namespace kelvo {

bad_data::bad_data()
    : std::runtime_error("Bad data.")
{}

// The cause is accepted but neither stored nor folded into the message.
bad_data::bad_data(std::exception const&)
    : std::runtime_error("Bad data.")
{}

bad_data::bad_data(char const* text)
    : std::runtime_error(std::string("Bad data: ") + text + ".")
{}

bad_data::bad_data(char const* text, std::exception const&)
    : std::runtime_error(std::string("Bad data: ") + text + ".")
{}

bad_data::bad_data(std::string const& text)
    : std::runtime_error(std::string("Bad data: ") + text + ".")
{}

bad_data::bad_data(std::string const& text, std::exception const&)
    : std::runtime_error(std::string("Bad data: ") + text + ".")
{}

bad_data::~bad_data() = default;

// Both std_base overloads return the std::exception reached through the std::runtime_error base.
std::exception& bad_data::std_base()
{
    return *this;
}

std::exception const& bad_data::std_base() const
{
    return *this;
}

}  // namespace kelvo
