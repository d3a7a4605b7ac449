/*
 * Declares checksum_failure, a device_error that is also a std::runtime_error, so handlers for
 * either type catch it.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class checksum_failure : public std::runtime_error, public device_error {
public:
    checksum_failure();
    explicit checksum_failure(std::exception const& cause);
    explicit checksum_failure(char const* text);
    checksum_failure(char const* text, std::exception const& cause);
    explicit checksum_failure(std::string const& text);
    checksum_failure(std::string const& text, std::exception const& cause);
    ~checksum_failure() override;

    // Gives kelvo-side code the std::exception view of the object, the one from
    // std::runtime_error.
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
