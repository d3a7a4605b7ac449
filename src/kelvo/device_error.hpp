#pragma once
#include "kelvo/exception.hpp"

namespace kelvo {

// A category of the exception family; abstract.
class device_error : public virtual exception {
public:
    ~device_error() override;

protected:
    device_error();
    explicit device_error(std::exception const& cause);
};

}  // namespace kelvo
