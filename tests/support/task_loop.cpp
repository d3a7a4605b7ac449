/*
 * Drives one queue of tasks on the thread that calls run(). All state sits under mutex_, and
 * changed_ is signalled on every change to it. So post(), stop() and the waits in run_and_settle()
 * and wait_until_running() wake on one condition, and each rechecks its own predicate.
 */
#include "support/task_loop.hpp"

void task_loop::run(std::function<void()> const& ready)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
        stopping_ = false;
        changed_.notify_all();
    }
    ready();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_)
            break;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        // The lock is dropped while the task runs, so the task itself or another thread can post()
        // without deadlocking. Meanwhile busy_ keeps run_and_settle() from taking the already
        // empty queue as settled.
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
    // Tasks still queued when stop() was seen are dropped without being run, and waiters see
    // running_ turn false.
    tasks_.clear();
    running_ = false;
    changed_.notify_all();
}

void task_loop::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

void task_loop::post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    changed_.notify_all();
}

bool task_loop::run_and_settle(std::function<void()> task, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return running_; }))
        return false;
    tasks_.push_back(std::move(task));
    changed_.notify_all();
    return changed_.wait_for(lock, limit, [this] { return !running_ || (tasks_.empty() && !busy_); }) && running_;
}

bool task_loop::wait_until_running(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return running_; });
}

bool task_loop::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}
