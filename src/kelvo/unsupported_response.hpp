/*
 * Declares a response error that can be caught as std::runtime_error or as protocol_error. Through
 * std_base, code that holds only the protocol_error side can reach the standard exception and its
 * text.
 */
#pragma once
#include "kelvo/protocol_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class unsupported_response : public std::runtime_error, public protocol_error {
public:
    unsupported_response();
    explicit unsupported_response(std::exception const& cause);
    explicit unsupported_response(char const* text);
    unsupported_response(char const* text, std::exception const& cause);
    explicit unsupported_response(std::string const& text);
    unsupported_response(std::string const& text, std::exception const& cause);
    ~unsupported_response() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
