/*
 * Declares wait_for_idling, a device_busy exception built from an optional message text, given as
 * a C string or std::string, and an optional cause.
 */
#pragma once
#include <string>

#include "kelvo/device_busy.hpp"

namespace kelvo {

class wait_for_idling : public device_busy {
public:
    wait_for_idling();
    explicit wait_for_idling(std::exception const& cause);
    explicit wait_for_idling(char const* text);
    wait_for_idling(char const* text, std::exception const& cause);
    explicit wait_for_idling(std::string const& text);
    wait_for_idling(std::string const& text, std::exception const& cause);
    ~wait_for_idling() override;
};

}  // namespace kelvo
