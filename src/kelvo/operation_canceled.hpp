/*
 * Declares cancellation as both an interrupted error and a connection_error, with only a default
 * constructor and one taking a cause.
 */
#pragma once
#include "kelvo/connection_error.hpp"
#include "kelvo/interrupted.hpp"
#include <string>

namespace kelvo {

class operation_canceled : public interrupted, public connection_error {
public:
    operation_canceled();
    explicit operation_canceled(std::exception const& cause);
    ~operation_canceled() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
