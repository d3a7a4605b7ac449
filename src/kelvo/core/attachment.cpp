/*
 * Gates one listener's callbacks and counts live event threads process-wide. begin_call and
 * end_call bracket each callback under the attachment's mutex, and close refuses new calls, then
 * waits for calls_ to reach zero. The static thread functions share one lazily built counter whose
 * condition wakes wait_for_all_threads at zero.
 */
#include "kelvo/core/attachment.hpp"

namespace kelvo {
namespace core {

namespace {

struct live_threads {
    std::mutex mutex;
    std::condition_variable changed;
    long count = 0;
};

live_threads& threads()
{
    // Built on first use. The engine constructor touches it first, so it outlives the engine.
    static live_threads the_threads;
    return the_threads;
}

}  // namespace

attachment::attachment(kelvo::listener& l) : listener_(l) {}

bool attachment::begin_call()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return false;
    ++calls_;
    return true;
}

void attachment::end_call()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --calls_;
    changed_.notify_all();
}

void attachment::close()
{
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.wait(lock, [this] { return calls_ == 0; });
}

void attachment::thread_started()
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    ++threads().count;
}

void attachment::thread_ended()
{
    live_threads& live = threads();
    std::lock_guard<std::mutex> lock(live.mutex);
    --live.count;
    live.changed.notify_all();
}

void attachment::wait_for_all_threads()
{
    live_threads& live = threads();
    std::unique_lock<std::mutex> lock(live.mutex);
    live.changed.wait(lock, [&live] { return live.count == 0; });
}

}  // namespace core
}  // namespace kelvo
