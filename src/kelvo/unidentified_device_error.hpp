/*
 * Declares an error that derives from both std::runtime_error and device_error, so it can be
 * caught as either. The std_base overrides hand the standard exception part to code that holds
 * only the device_error side.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class unidentified_device_error : public std::runtime_error, public device_error {
public:
    unidentified_device_error();
    explicit unidentified_device_error(std::exception const& cause);
    explicit unidentified_device_error(char const* text);
    unidentified_device_error(char const* text, std::exception const& cause);
    explicit unidentified_device_error(std::string const& text);
    unidentified_device_error(std::string const& text, std::exception const& cause);
    ~unidentified_device_error() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
