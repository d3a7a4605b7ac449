/*
 * Builds checksum_failure messages: "Checksum failure." without text; with text, the text alone,
 * with no prefix or period added, unlike bad_data and bad_response.
 */
#include "kelvo/checksum_failure.hpp"

namespace kelvo {

checksum_failure::checksum_failure()
    : std::runtime_error("Checksum failure.")
{}

// The cause is accepted but not kept.
checksum_failure::checksum_failure(std::exception const&)
    : std::runtime_error("Checksum failure.")
{}

checksum_failure::checksum_failure(char const* text)
    : std::runtime_error(text)
{}

checksum_failure::checksum_failure(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

checksum_failure::checksum_failure(std::string const& text)
    : std::runtime_error(text)
{}

checksum_failure::checksum_failure(std::string const& text, std::exception const&)
    : std::runtime_error(text)
{}

checksum_failure::~checksum_failure() = default;

// Both std_base overloads return the std::runtime_error base as std::exception.
std::exception& checksum_failure::std_base()
{
    return *this;
}

std::exception const& checksum_failure::std_base() const
{
    return *this;
}

}  // namespace kelvo
