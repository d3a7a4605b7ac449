/*
 * Builds the messages of a logic error for a bad command. A given text becomes "Invalid command
 * '<text>'.", while the two constructors without text use a fixed message and trace a warning that
 * no command was named. No constructor stores its cause, and std_base returns the object as its
 * std::exception part.
 */
#include "kelvo/invalid_command.hpp"

#include "kelvo/trace.hpp"

namespace kelvo {

namespace {
void trace_warning(char const* function)
{
    // __LINE__ is this line in every case; the caller is identified only by the signature passed
    // as function.
    tracef("src/kelvo/invalid_command", __LINE__, function, "%s", "WARNING: Command not specified!");
}
}  // namespace

invalid_command::invalid_command()
    : std::logic_error("Undefined invalid command.")
{
    trace_warning("kelvo::invalid_command::invalid_command()");
}

invalid_command::invalid_command(std::exception const&)
    : std::logic_error("Undefined invalid command.")
{
    trace_warning("kelvo::invalid_command::invalid_command(const std::exception &)");
}

invalid_command::invalid_command(char const* text)
    : std::logic_error(std::string("Invalid command '") + text + "'.")
{}

invalid_command::invalid_command(char const* text, std::exception const&)
    : std::logic_error(std::string("Invalid command '") + text + "'.")
{}

invalid_command::invalid_command(std::string const& text)
    : std::logic_error(std::string("Invalid command '") + text + "'.")
{}

invalid_command::invalid_command(std::string const& text, std::exception const&)
    : std::logic_error(std::string("Invalid command '") + text + "'.")
{}

invalid_command::~invalid_command() = default;

std::exception& invalid_command::std_base()
{
    return *this;
}

std::exception const& invalid_command::std_base() const
{
    return *this;
}

}  // namespace kelvo
