#include "kelvo/core/disposer.hpp"

#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

disposer::~disposer() = default;

void disposer::schedule(std::list<std::thread*>* threads, std::function<void()>& done, session* s)
{
    std::lock_guard<std::mutex> lock(job_mutex_);
    jobs_.push_back(job{std::unique_ptr<std::list<std::thread*>>(threads), done, s});
    if (thread_.joinable()) {
        job_condition_.notify_one();
        return;
    }
    {
        // A disposer thread started after an earlier exit() must keep serving
        // jobs until the next exit().
        std::lock_guard<std::mutex> exit_lock(exit_mutex_);
        exit_ = false;
    }
    thread_ = std::thread(&disposer::main, this);
}

void disposer::exit()
{
    {
        std::lock_guard<std::mutex> lock(job_mutex_);
        if (!thread_.joinable())
            return;
        std::lock_guard<std::mutex> exit_lock(exit_mutex_);
        exit_ = true;
        job_condition_.notify_one();
    }
    // Only the engine thread schedules and exits, so nobody else touches
    // thread_ meanwhile.
    thread_.join();
}

bool disposer::exiting()
{
    std::lock_guard<std::mutex> lock(exit_mutex_);
    return exit_;
}

void disposer::main()
{
    std::unique_lock<std::mutex> lock(job_mutex_);
    consume(lock);
    while (!exiting()) {
        job_condition_.wait(lock);
        consume(lock);
    }
    consume(lock);
}

void disposer::consume(std::unique_lock<std::mutex>& lock)
{
    while (!jobs_.empty()) {
        job next = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        execute(std::move(next));
        lock.lock();
    }
}

// Takes the job by value: it is destroyed, with whatever its completion
// holds, before the job mutex is taken again.
void disposer::execute(job next)
{
    for (std::thread* thread : *next.threads) {
        thread->detach();
        delete thread;
    }
    next.threads.reset();
    next.done();
    if (next.s)
        next.s->signal();
}

}  // namespace core
}  // namespace kelvo
