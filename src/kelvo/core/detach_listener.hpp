#pragma once
#include <condition_variable>
#include <mutex>

#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// Removes a listener and its event threads from the tables, stops the
// drivers after the last one, and hands the listener's threads to the
// disposer, which then releases the detaching caller: it locks the caller's
// mutex, sets `released` and notifies the condition. `last` is settled
// before. A listener that is not attached changes nothing; its caller is
// released at once.
class detach_listener : public message {
public:
    detach_listener(kelvo::listener& l, std::mutex& m, std::condition_variable& c, bool& last,
                    bool& released);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    static void release(std::mutex& m, std::condition_variable& c, bool& released);

    kelvo::listener& listener_;
    std::mutex& mutex_;
    std::condition_variable& condition_;
    bool& last_;
    bool& released_;
};

}  // namespace core
}  // namespace kelvo
