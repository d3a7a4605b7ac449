/*
 * Declares the not-implemented error as a std::runtime_error and a device_error. Its constructors
 * take an optional message as a C string or a std::string, each form with or without a cause.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class not_implemented : public std::runtime_error, public device_error {
public:
    not_implemented();
    explicit not_implemented(std::exception const& cause);
    explicit not_implemented(char const* text);
    not_implemented(char const* text, std::exception const& cause);
    explicit not_implemented(std::string const& text);
    not_implemented(std::string const& text, std::exception const& cause);
    ~not_implemented() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
