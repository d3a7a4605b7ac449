#pragma once
#include <condition_variable>
#include <mutex>

namespace kelvo {
namespace core {

// The engine's API lock: serialises attach, detach and the suspension of the
// drivers. It is not tied to a thread and holds no mutex while taken, so a
// caller may wait on its own mutex and condition while it holds the gate.
// A power driver waiting to suspend the drivers gives up once the drivers
// are being stopped, since the stop may have to wait for that very driver.
class api_gate {
public:
    void enter();
    // False, without entering, when the drivers are being stopped.
    bool enter_unless_stopping();
    void leave();
    void set_stopping(bool stopping);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool taken_ = false;
    bool stopping_ = false;
};

}  // namespace core
}  // namespace kelvo
