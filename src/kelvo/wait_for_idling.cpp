/*
 * Constructors of the wait_for_idling exception. Each passes only its text to device_busy, and the
 * forms without text use "Wait for idling.".
 */
#include "kelvo/wait_for_idling.hpp"

namespace kelvo {

wait_for_idling::wait_for_idling()
    : device_busy("Wait for idling.")
{}

wait_for_idling::wait_for_idling(std::exception const&)
    : device_busy("Wait for idling.")
{}

wait_for_idling::wait_for_idling(char const* text)
    : device_busy(text)
{}

wait_for_idling::wait_for_idling(char const* text, std::exception const&)
    : device_busy(text)
{}

wait_for_idling::wait_for_idling(std::string const& text)
    : device_busy(text)
{}

wait_for_idling::wait_for_idling(std::string const& text, std::exception const&)
    : device_busy(text)
{}

wait_for_idling::~wait_for_idling() = default;

}  // namespace kelvo
