/*
 * Declares the timeout error as a std::runtime_error and a connection_error, with only a default
 * constructor and one taking a cause.
 */
#pragma once
#include "kelvo/connection_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class operation_timed_out : public std::runtime_error, public connection_error {
public:
    operation_timed_out();
    explicit operation_timed_out(std::exception const& cause);
    ~operation_timed_out() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
