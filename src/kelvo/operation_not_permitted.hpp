/*
 * Declares the refused-operation error, both a std::logic_error and a host_error. Its constructors
 * take the operation text as a C string or a std::string, each form with or without a cause.
 */
#pragma once
#include "kelvo/host_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class operation_not_permitted : public std::logic_error, public host_error {
public:
    operation_not_permitted();
    explicit operation_not_permitted(std::exception const& cause);
    explicit operation_not_permitted(char const* text);
    operation_not_permitted(char const* text, std::exception const& cause);
    explicit operation_not_permitted(std::string const& text);
    operation_not_permitted(std::string const& text, std::exception const& cause);
    ~operation_not_permitted() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
