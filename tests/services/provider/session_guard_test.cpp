// The guard between the device library's sessions and the device workers.
#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "SessionGuard.h"
#include "kelvo/core/session.hpp"
#include "kelvo/session_expired.hpp"
#include "support/hang_limit.hpp"

using namespace std::chrono_literals;
using VantorLib::SessionGuard;
using VantorLib::SessionPointer;

namespace {

// Takes the guard's pointer on another thread; returns whether it got it
// within the limit.
bool takenElsewhere(SessionGuard& guard)
{
    // The task holds the pointer only for its own scope, so being ready within the limit means the
    // guard let this other thread take a pointer and give it back. A std::async future still waits
    // for its task when it is destroyed.
    auto taken = std::async(std::launch::async, [&] { SessionPointer pointer = guard.getSessionPointer(); });
    return taken.wait_for(test_limits::hang_limit) == std::future_status::ready;
}

// Holds a pointer of the guard on a thread of its own until released.
class PointerHolder {
public:
    // Returns once the thread reports that it holds the pointer, or once the hang limit passes;
    // holding() tells which of the two happened.
    explicit PointerHolder(SessionGuard& guard)
        : _thread([this, &guard] {
              SessionPointer pointer = guard.getSessionPointer();
              std::unique_lock<std::mutex> lock(_mutex);
              _holding = true;
              _changed.notify_all();
              // The pointer is freed only when this lambda returns, which is after release() or
              // after the hang limit.
              _changed.wait_for(lock, test_limits::hang_limit, [this] { return _released; });
          })
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait_for(lock, test_limits::hang_limit, [this] { return _holding; });
    }
    // release() must come before join(), or the thread keeps waiting for the whole hang limit.
    ~PointerHolder()
    {
        release();
        _thread.join();
    }
    bool holding()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _holding;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _holding = false;
    bool _released = false;
    // Declared last because members are built in declaration order: the thread must start only
    // after the mutex, the condition and both flags exist.
    std::thread _thread;
};

}  // namespace

TEST(session_guard_test, a_nullified_guard_yields_a_pointer_without_session)
{
    kelvo::core::session session(0x1234);
    SessionGuard guard(&session);
    {
        SessionPointer pointer = guard.getSessionPointer();
        EXPECT_TRUE(bool(pointer));
        EXPECT_EQ(pointer->device_id(), 0x1234u);
        EXPECT_TRUE(pointer == &session);
    }
    // Called only after the inner scope has dropped its pointer, so it has no holder to wait for.
    guard.nullify();
    SessionPointer pointer = guard.getSessionPointer();
    EXPECT_FALSE(bool(pointer));
    EXPECT_TRUE(!pointer);
    EXPECT_EQ(pointer.raw(), nullptr);
    // A pointer without a session throws session_expired through operator-> and operator*, and
    // also through a const reference.
    EXPECT_THROW(pointer->device_id(), kelvo::session_expired);
    EXPECT_THROW(*pointer, kelvo::session_expired);
    const SessionPointer& constant = pointer;
    EXPECT_THROW(constant->device_id(), kelvo::session_expired);
}

// A second getSessionPointer on a thread that already holds one does not block, and once both are
// gone another thread can take the guard.
TEST(session_guard_test, pointers_nest_on_one_thread_and_free_the_guard_when_gone)
{
    kelvo::core::session session(0x1234);
    SessionGuard guard(&session);
    {
        SessionPointer outer = guard.getSessionPointer();
        SessionPointer inner = guard.getSessionPointer();
        EXPECT_EQ(inner.raw(), &session);
        EXPECT_EQ(outer.raw(), &session);
    }
    EXPECT_TRUE(takenElsewhere(guard));
}

TEST(session_guard_test, nullify_waits_for_a_pointer_held_on_another_thread)
{
    kelvo::core::session session(0x1234);
    SessionGuard guard(&session);
    PointerHolder holder(guard);
    ASSERT_TRUE(holder.holding());

    // nullify runs on a thread of its own because it blocks while the holder keeps its pointer;
    // the 100 ms timeout shows that it is still waiting.
    auto nullified = std::async(std::launch::async, [&] { guard.nullify(); });
    EXPECT_EQ(nullified.wait_for(100ms), std::future_status::timeout);
    holder.release();
    ASSERT_EQ(nullified.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_EQ(guard.getSessionPointer().raw(), nullptr);
}

TEST(session_guard_test, a_copy_shares_the_session_but_not_the_lock)
{
    kelvo::core::session session(0x1234);
    SessionGuard guard(&session);
    SessionPointer held = guard.getSessionPointer();
    // The copy is made while held is alive on this thread, and another thread still takes the
    // copy's pointer, so the two guards do not share a lock.
    SessionGuard copy(guard);
    EXPECT_TRUE(takenElsewhere(copy));
    EXPECT_EQ(copy.getSessionPointer().raw(), &session);
}
