/*
 * Constructs system_busy, which session_lock throws in try mode when another thread holds the
 * session. Constructors without text use "System busy.", and every cause argument is dropped.
 */
#include "kelvo/system_busy.hpp"

namespace kelvo {

system_busy::system_busy()
    : sharing_error("System busy.")
{}

system_busy::system_busy(std::exception const&)
    : sharing_error("System busy.")
{}

system_busy::system_busy(char const* text)
    : sharing_error(text)
{}

system_busy::system_busy(char const* text, std::exception const&)
    : sharing_error(text)
{}

system_busy::system_busy(std::string const& text)
    : sharing_error(text)
{}

system_busy::system_busy(std::string const& text, std::exception const&)
    : sharing_error(text)
{}

system_busy::~system_busy() = default;

// Resolves std_base to the std::runtime_error base reached through sharing_error.
std::exception& system_busy::std_base()
{
    return *this;
}

std::exception const& system_busy::std_base() const
{
    return *this;
}

}  // namespace kelvo
