#pragma once
#include <stdexcept>
#include <string>

#include "kelvo/exception.hpp"

namespace kelvo {

// Base of the busy conditions. Abstract.
class sharing_error : public std::runtime_error, public virtual exception {
public:
    ~sharing_error() override;

protected:
    explicit sharing_error(char const* text);
    explicit sharing_error(std::string const& text);
};

}  // namespace kelvo
