#pragma once
#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// Enters a listener in the table. The first listener starts the drivers; a
// further one is told of every device present.
class attach_listener : public message {
public:
    explicit attach_listener(kelvo::listener& l);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    kelvo::listener& listener_;
};

}  // namespace core
}  // namespace kelvo
