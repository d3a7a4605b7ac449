#pragma once
#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {
class detach_waiter;

// Removes a listener and its event threads from the tables, stops the
// drivers after the last one, and hands the listener's threads to the
// disposer, which then releases the waiting caller; whether it was the last
// listener is settled before. A listener that is not attached changes
// nothing; its caller is released at once.
class detach_listener : public message {
public:
    detach_listener(kelvo::listener& l, detach_waiter& waiter);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    kelvo::listener& listener_;
    detach_waiter& waiter_;
};

}  // namespace core
}  // namespace kelvo
