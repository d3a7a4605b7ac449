/*
 * Declares the bad-function error; unlike the command and parameter errors, it pairs
 * std::logic_error with kelvo::exception directly instead of host_error.
 */
#pragma once
#include "kelvo/exception.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class invalid_function : public std::logic_error, public kelvo::exception {
public:
    invalid_function();
    explicit invalid_function(std::exception const& cause);
    explicit invalid_function(char const* text);
    invalid_function(char const* text, std::exception const& cause);
    explicit invalid_function(std::string const& text);
    invalid_function(std::string const& text, std::exception const& cause);
    ~invalid_function() override;

    // Overrides the std_base hook that comes from the kelvo::exception side.
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
