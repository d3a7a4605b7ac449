/*
 * Declares stream_failure, an exception that is both a std::ios_base::failure and a
 * kelvo::exception, so it can be caught as either.
 */
#pragma once
#include "kelvo/exception.hpp"
#include <ios>
#include <string>

namespace kelvo {

class stream_failure : public std::ios_base::failure, public kelvo::exception {
public:
    stream_failure();
    explicit stream_failure(std::exception const& cause);
    ~stream_failure() override;

    // Gives code that holds the kelvo::exception part a way to reach the std::exception part.
    std::exception& std_base() override;
    std::exception const& std_base() const override;
};

}  // namespace kelvo
