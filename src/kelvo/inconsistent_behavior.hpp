/*
 * A protocol_error whose standard base is std::runtime_error. It can be built with or without a
 * detail text and with or without a cause, and std_base() exposes the runtime_error.
 */
#pragma once
#include "kelvo/protocol_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class inconsistent_behavior : public std::runtime_error, public protocol_error {
public:
    inconsistent_behavior();
    explicit inconsistent_behavior(std::exception const& cause);
    explicit inconsistent_behavior(char const* text);
    inconsistent_behavior(char const* text, std::exception const& cause);
    explicit inconsistent_behavior(std::string const& text);
    inconsistent_behavior(std::string const& text, std::exception const& cause);
    ~inconsistent_behavior() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
