/*
 * Hands the text unchanged to std::runtime_error and drops any cause; std_base() is not defined
 * here and stays for subclasses to supply.
 */
#include "kelvo/interrupted.hpp"

namespace kelvo {

interrupted::interrupted(char const* text)
    : std::runtime_error(text)
{}

interrupted::interrupted(std::string const& text)
    : std::runtime_error(text)
{}

interrupted::interrupted(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

interrupted::interrupted(std::string const& text, std::exception const&)
    : std::runtime_error(text)
{}

interrupted::~interrupted() = default;

}  // namespace kelvo
