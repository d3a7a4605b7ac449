/*
 * Records each engine_poster call as a message under one mutex and wakes all waiters. Published
 * links are appended to live_; withdraw() removes every entry equal to the link, then closes and
 * deletes it on the caller's own thread, and the destructor deletes whatever live_ still holds.
 * Unlike recording_engine_port, nothing is deferred to another thread.
 */
#include "support/recording_engine_poster.hpp"

#include <algorithm>
#include <cstdio>

#include "kelvo/core/connection.hpp"

recording_engine_poster::~recording_engine_poster()
{
    // Only links never withdrawn remain; withdraw() already deleted the others.
    for (auto* link : live_)
        delete link;
}

void recording_engine_poster::record(message m)
{
    std::lock_guard<std::mutex> held(mutex_);
    messages_.push_back(std::move(m));
    changed_.notify_all();
}

void recording_engine_poster::publish(unsigned long long device_id, kelvo::core::connection* link)
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        live_.push_back(link);
    }
    record({"publish", device_id, link, 0, {}, -1});
}

void recording_engine_poster::withdraw(unsigned long long device_id, kelvo::core::connection* link)
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Erase-remove drops every entry equal to `link`; one never published leaves live_ as it
        // was.
        live_.erase(std::remove(live_.begin(), live_.end(), link), live_.end());
    }
    record({"withdraw", device_id, link, 0, {}, -1});
    // Removed from live_ before this, so the destructor will not see it; the close and delete
    // happen synchronously on the withdrawing thread.
    link->close();
    delete link;
}

void recording_engine_poster::notification_received(unsigned long long device_id, int id,
                                                    std::string const& parameters)
{
    record({"notification", device_id, nullptr, id, parameters, -1});
}

void recording_engine_poster::idling(unsigned long long device_id)
{
    record({"idling", device_id, nullptr, 0, {}, -1});
}

void recording_engine_poster::battery_status_change(unsigned long long device_id, int percent)
{
    record({"battery", device_id, nullptr, percent, {}, -1});
}

void recording_engine_poster::battery_status_change(unsigned long long device_id, int percent, bool charging)
{
    record({"battery", device_id, nullptr, percent, {}, charging ? 1 : 0});
}

void recording_engine_poster::sync_required(unsigned long long device_id)
{
    record({"sync", device_id, nullptr, 0, {}, -1});
}

std::vector<recording_engine_poster::message> recording_engine_poster::messages() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return messages_;
}

std::vector<std::string> recording_engine_poster::summary() const
{
    std::vector<std::string> lines;
    for (auto const& m : messages()) {
        char id[32];
        // For example, device id 4096 gives " 1000", so the line reads "publish 1000".
        std::snprintf(id, sizeof id, " %llX", m.device_id);
        lines.push_back(m.kind + id);
    }
    return lines;
}

bool recording_engine_poster::wait_for(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    // True once `count` messages of any kind have arrived; false if `limit` passed first.
    return changed_.wait_for(held, limit, [&] { return messages_.size() >= count; });
}

kelvo::core::connection* recording_engine_poster::published(unsigned long long device_id) const
{
    std::lock_guard<std::mutex> held(mutex_);
    // Newest first, the latest publish or withdraw for the id decides; a later withdraw hides an
    // earlier publish.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (it->device_id != device_id)
            continue;
        if (it->kind == "withdraw")
            return nullptr;
        if (it->kind == "publish")
            return it->link;
    }
    return nullptr;
}
