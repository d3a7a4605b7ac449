/*
 * Declares the busy-device exception, which belongs both to the sharing and to the device
 * categories of the library's family; any cause passed in is not kept.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include "kelvo/sharing_error.hpp"
#include <string>

namespace kelvo {

class device_busy : public sharing_error, public device_error {
public:
    device_busy();
    explicit device_busy(std::exception const& cause);
    explicit device_busy(char const* text);
    device_busy(char const* text, std::exception const& cause);
    explicit device_busy(std::string const& text);
    device_busy(std::string const& text, std::exception const& cause);
    ~device_busy() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
