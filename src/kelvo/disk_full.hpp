/*
 * Declares the disk-full error, a std::runtime_error that is also in the library's device
 * category.
 */
#pragma once
#include "kelvo/device_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class disk_full : public std::runtime_error, public device_error {
public:
    disk_full();
    explicit disk_full(std::exception const& cause);
    ~disk_full() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
