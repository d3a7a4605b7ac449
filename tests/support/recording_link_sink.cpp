/*
 * Records publish and withdraw calls as events under one mutex and takes ownership of each
 * published link in owned_. withdraw() only records, so a withdrawn link stays owned until
 * discard_links() or the destructor deletes it. live() replays the events in order to find what is
 * still published.
 */
#include "support/recording_link_sink.hpp"

#include "kelvo/core/connection.hpp"

recording_link_sink::~recording_link_sink()
{
    discard_links();
}

void recording_link_sink::discard_links()
{
    std::set<kelvo::core::connection*> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The set is swapped out under the lock and deleted outside it, so link destructors never
        // run with mutex_ held; a second call finds it empty.
        doomed.swap(owned_);
    }
    for (auto* link : doomed)
        delete link;
}

bool recording_link_sink::wait_for(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
}

void recording_link_sink::publish(unsigned long long device_id, kelvo::core::connection* link)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({true, device_id, link});
    // A set, so a link published twice is deleted once.
    owned_.insert(link);
    changed_.notify_all();
}

void recording_link_sink::withdraw(unsigned long long device_id, kelvo::core::connection* link)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({false, device_id, link});
    changed_.notify_all();
}

std::vector<recording_link_sink::posted> recording_link_sink::events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<recording_link_sink::posted> recording_link_sink::withdrawals() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<posted> out;
    for (auto const& e : events_)
        if (!e.published)
            out.push_back(e);
    return out;
}

std::set<kelvo::core::connection*> recording_link_sink::live() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<kelvo::core::connection*> out;
    for (auto const& e : events_) {
        // Replay in order: publish A, withdraw A, publish A leaves A live; withdrawing an unknown
        // link erases nothing.
        if (e.published)
            out.insert(e.link);
        else
            out.erase(e.link);
    }
    return out;
}
