#pragma once
#include "kelvo/exception.hpp"

namespace kelvo {

// A category of the exception family; abstract.
class protocol_error : public virtual exception {
public:
    ~protocol_error() override;

protected:
    protocol_error();
    explicit protocol_error(std::exception const& cause);
};

}  // namespace kelvo
