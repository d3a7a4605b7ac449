#pragma once
#include <condition_variable>
#include <mutex>

#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// A message whose sender waits until the engine thread has processed it.
// The sender owns it (normally an automatic object); the engine never
// deletes a query.
class query : public message {
public:
    // Blocks until processed() has been called.
    void wait();
    // Releases the waiting sender, which may destroy the query at once.
    void processed();

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool processed_ = false;
};

}  // namespace core
}  // namespace kelvo
