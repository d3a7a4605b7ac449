/*
 * Simulates the system's power notification port. deliver() queues a message type with a ticket
 * and waits. run() hands each message to the handler on the power thread, outside the lock, then
 * counts it handled. allow_power_change() records each permission the handler gives, after an
 * optional test hook. stop() ends run(), which counts the remaining messages as handled, so a
 * waiting deliver() returns. One mutex and condition cover all state.
 */
#include "support/fake_power_notifier.hpp"

void fake_power_notifier::run(handler const& on_message, std::function<void()> const& ready)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        running_ = true;
        // Wakes callers of wait_until_running() and deliver() that wait for running_.
        changed_.notify_all();
    }
    ready();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !messages_.empty(); });
        if (stopping_)
            break;
        unsigned long const next = messages_.front();
        messages_.pop_front();
        lock.unlock();
        // The lock is released so the handler can call allow_power_change(), which takes the same
        // mutex.
        on_message(next);
        lock.lock();
        ++handled_;
        changed_.notify_all();
    }
    running_ = false;
    // Messages nobody will handle any more count as handled.
    handled_ += messages_.size();
    messages_.clear();
    changed_.notify_all();
}

void fake_power_notifier::stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

void fake_power_notifier::allow_power_change()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hook is copied, then run unlocked, so it can call other members; it runs before the
        // count rises, so allowed() inside the hook leaves out this permission.
        hook = allow_hook_;
    }
    if (hook)
        hook();
    std::lock_guard<std::mutex> lock(mutex_);
    ++allowed_;
}

bool fake_power_notifier::deliver(unsigned long message_type, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // If run() does not start within the limit, nothing is queued.
    if (!changed_.wait_for(lock, limit, [this] { return running_; }))
        return false;
    messages_.push_back(message_type);
    unsigned long long const ticket = ++queued_;
    changed_.notify_all();
    // A message counted only because run() stopped gives false, since running_ is then false; each
    // of the two waits gets the full limit.
    return changed_.wait_for(lock, limit, [&] { return handled_ >= ticket; }) && running_;
}

int fake_power_notifier::allowed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return allowed_;
}

void fake_power_notifier::on_allow(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    allow_hook_ = std::move(hook);
}

bool fake_power_notifier::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool fake_power_notifier::wait_until_running(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return running_; });
}
