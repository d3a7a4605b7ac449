/*
 * Builds logic-error messages for a bad parameter. A given text becomes "Invalid parameter
 * '<text>'.", while the two constructors without text use a fixed message and trace a warning that
 * no parameter was named. Causes are never stored, and std_base returns the object as its
 * std::exception part.
 */
#include "kelvo/invalid_parameter.hpp"

#include "kelvo/trace.hpp"

namespace kelvo {

namespace {
void trace_warning(char const* function)
{
    // __LINE__ is this line in every case; the caller is identified only by the signature passed
    // as function.
    tracef("src/kelvo/invalid_parameter", __LINE__, function, "%s", "WARNING: Parameter not specified!");
}
}  // namespace

invalid_parameter::invalid_parameter()
    : std::logic_error("Invalid parameter.")
{
    trace_warning("kelvo::invalid_parameter::invalid_parameter()");
}

invalid_parameter::invalid_parameter(std::exception const&)
    : std::logic_error("Invalid parameter")
{
    trace_warning("kelvo::invalid_parameter::invalid_parameter(const std::exception &)");
}

// For "speed" the message is "Invalid parameter 'speed'.".
invalid_parameter::invalid_parameter(char const* text)
    : std::logic_error(std::string("Invalid parameter '") + text + "'.")
{}

invalid_parameter::invalid_parameter(char const* text, std::exception const&)
    : std::logic_error(std::string("Invalid parameter '") + text + "'.")
{}

invalid_parameter::invalid_parameter(std::string const& text)
    : std::logic_error(std::string("Invalid parameter '") + text + "'.")
{}

invalid_parameter::invalid_parameter(std::string const& text, std::exception const&)
    : std::logic_error(std::string("Invalid parameter '") + text + "'.")
{}

invalid_parameter::~invalid_parameter() = default;

std::exception& invalid_parameter::std_base()
{
    return *this;
}

std::exception const& invalid_parameter::std_base() const
{
    return *this;
}

}  // namespace kelvo
