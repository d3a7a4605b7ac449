/*
 * A runtime error for an unmet prerequisite. The default and cause constructors say "Prerequisite
 * not met.", and each text constructor uses its text unchanged as the whole message. Causes are
 * not stored, and std_base returns the std::exception part.
 */
#include "kelvo/prerequisite_not_met.hpp"

namespace kelvo {

prerequisite_not_met::prerequisite_not_met()
    : std::runtime_error("Prerequisite not met.")
{}

prerequisite_not_met::prerequisite_not_met(std::exception const&)
    : std::runtime_error("Prerequisite not met.")
{}

prerequisite_not_met::prerequisite_not_met(char const* text)
    : std::runtime_error(text)
{}

prerequisite_not_met::prerequisite_not_met(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

prerequisite_not_met::prerequisite_not_met(std::string const& text)
    : std::runtime_error(text)
{}

prerequisite_not_met::prerequisite_not_met(std::string const& text, std::exception const&)
    : std::runtime_error(text)
{}

prerequisite_not_met::~prerequisite_not_met() = default;

std::exception& prerequisite_not_met::std_base()
{
    return *this;
}

std::exception const& prerequisite_not_met::std_base() const
{
    return *this;
}

}  // namespace kelvo
