/*
 * Declares the invalid-content error as a std::runtime_error and a device_error, with no text
 * constructor, only a default one and one taking a cause.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class invalid_content : public std::runtime_error, public device_error {
public:
    invalid_content();
    explicit invalid_content(std::exception const& cause);
    ~invalid_content() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
