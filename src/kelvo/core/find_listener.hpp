#pragma once
#include "kelvo/core/query.hpp"

namespace kelvo {
namespace core {

// Whether a listener is attached, as seen after every message queued before.
class find_listener : public query {
public:
    explicit find_listener(kelvo::listener const& l);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;
    bool found() const { return found_; }

private:
    kelvo::listener const& listener_;
    bool found_ = false;
};

}  // namespace core
}  // namespace kelvo
