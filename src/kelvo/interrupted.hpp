/*
 * Joins a std::runtime_error base with the virtual exception root. Every constructor is protected
 * and requires a text, so each subclass passes one through.
 */
#pragma once
#include <stdexcept>
#include <string>

#include "kelvo/exception.hpp"

namespace kelvo {

// Base of cancelled operations. Abstract.
class interrupted : public std::runtime_error, public virtual exception {
public:
    ~interrupted() override;

protected:
    explicit interrupted(char const* text);
    explicit interrupted(std::string const& text);
    interrupted(char const* text, std::exception const& cause);
    interrupted(std::string const& text, std::exception const& cause);
};

}  // namespace kelvo
