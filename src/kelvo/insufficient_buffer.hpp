/*
 * A device_error whose standard base is std::logic_error; it accepts no detail text, only an
 * optional cause.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class insufficient_buffer : public std::logic_error, public device_error {
public:
    insufficient_buffer();
    explicit insufficient_buffer(std::exception const& cause);
    ~insufficient_buffer() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
