#include "kelvo/core/start_thread.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelvo {
namespace core {
namespace {

// Shared by the starter and the thread, which may outlive the starter's
// wait (a body may call `ready` late, or again).
struct hand_shake {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
};

}  // namespace

std::thread start_thread(thread_body body)
{
    auto const shake = std::make_shared<hand_shake>();
    std::function<void()> const ready = [shake] {
        std::lock_guard<std::mutex> held(shake->mutex);
        shake->ready = true;
        shake->changed.notify_all();
    };
    std::thread started([body = std::move(body), ready] {
        body(ready);
        ready();
    });
    std::unique_lock<std::mutex> held(shake->mutex);
    shake->changed.wait(held, [&] { return shake->ready; });
    return started;
}

}  // namespace core
}  // namespace kelvo
