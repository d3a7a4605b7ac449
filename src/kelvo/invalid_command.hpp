/*
 * Declares the bad-command error, both a std::logic_error and a host_error. Its constructors take
 * the command text as a C string or a std::string, each form with or without a cause.
 */
#pragma once
#include "kelvo/host_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class invalid_command : public std::logic_error, public host_error {
public:
    invalid_command();
    explicit invalid_command(std::exception const& cause);
    explicit invalid_command(char const* text);
    invalid_command(char const* text, std::exception const& cause);
    explicit invalid_command(std::string const& text);
    invalid_command(std::string const& text, std::exception const& cause);
    ~invalid_command() override;

    // Overrides the std_base hook that comes from the host_error side.
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
