/*
 * Declares the unmet-prerequisite error as a std::runtime_error and a device_error. Its
 * constructors take an optional message as a C string or a std::string, each form with or without
 * a cause.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class prerequisite_not_met : public std::runtime_error, public device_error {
public:
    prerequisite_not_met();
    explicit prerequisite_not_met(std::exception const& cause);
    explicit prerequisite_not_met(char const* text);
    prerequisite_not_met(char const* text, std::exception const& cause);
    explicit prerequisite_not_met(std::string const& text);
    prerequisite_not_met(std::string const& text, std::exception const& cause);
    ~prerequisite_not_met() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
