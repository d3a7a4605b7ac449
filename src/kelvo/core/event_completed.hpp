#pragma once
#include <thread>

#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// An event thread is about to end: it leaves the tables and is joined and
// deleted, unless it was handed to the disposer already.
class event_completed : public message {
public:
    explicit event_completed(std::thread::id const& thread);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    std::thread::id const thread_;
};

}  // namespace core
}  // namespace kelvo
