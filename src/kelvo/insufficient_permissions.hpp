/*
 * A system_error whose standard base is std::runtime_error; it takes no detail text, only an
 * optional cause.
 */
#pragma once
#include "kelvo/system_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class insufficient_permissions : public std::runtime_error, public system_error {
public:
    insufficient_permissions();
    explicit insufficient_permissions(std::exception const& cause);
    ~insufficient_permissions() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
