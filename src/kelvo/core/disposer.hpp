#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvo {
namespace core {
class session;

// Detaches and deletes event threads on a thread of its own, so that the
// engine thread never waits for a listener. Each job then runs its
// completion and, when it carries a session, signals that session (its
// first event thread then reports the departure). Jobs run one at a time in
// the order scheduled. The engine thread schedules the jobs and, as it ends,
// makes the disposer thread finish them and end too.
class disposer {
public:
    disposer() = default;
    disposer(disposer const&) = delete;
    disposer& operator=(disposer const&) = delete;
    ~disposer();

    // Takes ownership of `threads`; starts the disposer thread when none runs.
    void schedule(std::list<std::thread*>* threads, std::function<void()>& done, session* s);
    // Runs every queued job, ends the disposer thread and joins it.
    void exit();

private:
    struct job {
        std::unique_ptr<std::list<std::thread*>> threads;
        std::function<void()> done;
        session* s;
    };

    void main();
    void consume(std::unique_lock<std::mutex>& lock);
    static void execute(job next);
    bool exiting();

    std::mutex job_mutex_;
    std::thread thread_;
    std::condition_variable job_condition_;
    std::deque<job> jobs_;
    bool exit_ = false;
    std::mutex exit_mutex_;
};

}  // namespace core
}  // namespace kelvo
