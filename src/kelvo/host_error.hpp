#pragma once
#include "kelvo/exception.hpp"

namespace kelvo {

// A category of the exception family; abstract.
class host_error : public virtual exception {
public:
    ~host_error() override;

protected:
    host_error();
    explicit host_error(std::exception const& cause);
};

}  // namespace kelvo
