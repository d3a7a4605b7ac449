#pragma once
#include <stdexcept>
#include <string>

#include "kelvo/exception.hpp"

namespace kelvo {

// Base of the failures that name something missing. Abstract.
class not_existing : public std::runtime_error, public virtual exception {
public:
    ~not_existing() override;

    // The identifier of what does not exist.
    virtual std::string const& object_id() const = 0;

protected:
    explicit not_existing(char const* text);
    explicit not_existing(std::string const& text);
    not_existing(char const* text, std::exception const& cause);
    not_existing(std::string const& text, std::exception const& cause);
};

}  // namespace kelvo
