#include "support/thread_count.hpp"

#include <dirent.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The thread sanitizer's runtime starts a thread of its own along with the
// process's first other thread. It is started before the first count, so
// that counts taken before and after a test's threads agree.
void start_sanitizer_thread()
{
#if defined(__SANITIZE_THREAD__)
    static bool const started = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)started;
#endif
}

// The threads' list in /proc has no notice of a change: it is read again
// each millisecond until `holds` is true or the limit has passed.
bool holds_within(std::chrono::milliseconds limit, std::function<bool()> const& holds)
{
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

std::size_t thread_count()
{
    return thread_ids().size();
}

std::set<long> thread_ids()
{
    start_sanitizer_thread();
    std::set<long> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ids.insert(std::strtol(entry->d_name, nullptr, 10));
        }
        closedir(tasks);
    }
    return ids;
}

bool wait_until_ended(std::set<long> const& threads, std::size_t count, std::chrono::milliseconds limit)
{
    return holds_within(limit, [&threads, count] {
        std::set<long> const now = thread_ids();
        auto const gone = [&now](long id) { return now.count(id) == 0; };
        return std::size_t(std::count_if(threads.begin(), threads.end(), gone)) >= count;
    });
}

bool wait_for_thread_count(std::size_t count, std::chrono::milliseconds limit)
{
    return holds_within(limit, [count] { return thread_count() <= count; });
}

bool finishes_within(std::function<void()> work, std::chrono::milliseconds limit)
{
    struct state {
        std::mutex mutex;
        std::condition_variable done_condition;
        bool done = false;
    };
    auto shared = std::make_shared<state>();
    std::thread runner([shared, work] {
        work();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->done_condition.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    bool const done = shared->done_condition.wait_for(lock, limit, [&] { return shared->done; });
    lock.unlock();
    if (done)
        runner.join();
    else
        runner.detach();
    return done;
}
