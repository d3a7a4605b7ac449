/*
 * Declares the lost-link error, a std::runtime_error and a connection_error. It takes its text
 * only as a C string, with no std::string overload.
 */
#pragma once
#include "kelvo/connection_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class link_lost : public std::runtime_error, public connection_error {
public:
    link_lost();
    explicit link_lost(std::exception const& cause);
    explicit link_lost(char const* text);
    link_lost(char const* text, std::exception const& cause);
    ~link_lost() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
