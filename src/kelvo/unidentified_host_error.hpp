/*
 * Declares an error caught as std::logic_error or as host_error. It has no text constructor, so
 * what() always gives the fixed sentence.
 */
#pragma once
#include "kelvo/host_error.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class unidentified_host_error : public std::logic_error, public host_error {
public:
    unidentified_host_error();
    explicit unidentified_host_error(std::exception const& cause);
    ~unidentified_host_error() override;

    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
