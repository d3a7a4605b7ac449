#pragma once
#include "kelvo/exception.hpp"

namespace kelvo {

// A category of the exception family; abstract.
class connection_error : public virtual exception {
public:
    ~connection_error() override;

protected:
    connection_error();
    explicit connection_error(std::exception const& cause);
};

}  // namespace kelvo
