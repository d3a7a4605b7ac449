/*
 * Declares unexpected_response as both a std::runtime_error, which carries its message, and a
 * protocol_error, so it can be caught through either family.
 */
#pragma once
#include "kelvo/protocol_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class unexpected_response : public std::runtime_error, public protocol_error {
public:
    unexpected_response();
    explicit unexpected_response(std::exception const& cause);
    explicit unexpected_response(char const* text);
    unexpected_response(char const* text, std::exception const& cause);
    explicit unexpected_response(std::string const& text);
    unexpected_response(std::string const& text, std::exception const& cause);
    ~unexpected_response() override;

    // Lets code that holds the kelvo exception part reach the std::exception part.
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
