/*
 * Declares system_busy as both a sharing_error and a system_error. Both derive virtually from
 * kelvo::exception, so the object holds one exception base.
 */
#pragma once
#include "kelvo/sharing_error.hpp"
#include "kelvo/system_error.hpp"
#include <string>

namespace kelvo {

class system_busy : public sharing_error, public system_error {
public:
    system_busy();
    explicit system_busy(std::exception const& cause);
    explicit system_busy(char const* text);
    system_busy(char const* text, std::exception const& cause);
    explicit system_busy(std::string const& text);
    system_busy(std::string const& text, std::exception const& cause);
    ~system_busy() override;

    // sharing_error and system_error do not override std_base, so this concrete class supplies it.
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
