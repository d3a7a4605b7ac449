#pragma once
#include "kelvo/link_lost.hpp"

namespace kelvo {

// Every link of the session is gone.
class session_expired : public link_lost {
public:
    session_expired();
    explicit session_expired(std::exception const& cause);
    ~session_expired() override;
};

}  // namespace kelvo
