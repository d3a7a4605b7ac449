/*
 * Declares bad_response, a protocol_error that also derives from std::runtime_error, so handlers
 * for either type catch it.
 */
#pragma once
#include "kelvo/protocol_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class bad_response : public std::runtime_error, public protocol_error {
public:
    bad_response();
    explicit bad_response(std::exception const& cause);
    explicit bad_response(char const* text);
    bad_response(char const* text, std::exception const& cause);
    explicit bad_response(std::string const& text);
    bad_response(std::string const& text, std::exception const& cause);
    ~bad_response() override;

    // Lets code holding the kelvo-side view reach the std::exception part, e.g. for what().
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
