/*
 * Declares the bad-parameter error, both a std::logic_error and a host_error. Its constructors
 * take the parameter text as a C string or a std::string, each form with or without a cause.
 */
#pragma once
#include "kelvo/host_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class invalid_parameter : public std::logic_error, public host_error {
public:
    invalid_parameter();
    explicit invalid_parameter(std::exception const& cause);
    explicit invalid_parameter(char const* text);
    invalid_parameter(char const* text, std::exception const& cause);
    explicit invalid_parameter(std::string const& text);
    invalid_parameter(std::string const& text, std::exception const& cause);
    ~invalid_parameter() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
