/*
 * Declares bad_data, both a std::runtime_error and a kelvo::exception, so handlers catching either
 * type receive it.
 */
#pragma once
#include "kelvo/exception.hpp"
#include <stdexcept>
#include <string>

namespace kelvo {

class bad_data : public std::runtime_error, public kelvo::exception {
public:
    bad_data();
    explicit bad_data(std::exception const& cause);
    explicit bad_data(char const* text);
    bad_data(char const* text, std::exception const& cause);
    explicit bad_data(std::string const& text);
    bad_data(std::string const& text, std::exception const& cause);
    ~bad_data() override;

    // Gives kelvo-side code the object's std::exception part, the std::runtime_error side.
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
