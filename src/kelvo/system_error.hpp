#pragma once
#include "kelvo/exception.hpp"

namespace kelvo {

// A category of the exception family; abstract.
class system_error : public virtual exception {
public:
    ~system_error() override;

protected:
    system_error();
    explicit system_error(std::exception const& cause);
};

}  // namespace kelvo
