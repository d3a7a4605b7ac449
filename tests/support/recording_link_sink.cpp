#include "support/recording_link_sink.hpp"

#include "kelvo/core/connection.hpp"

recording_link_sink::~recording_link_sink()
{
    for (auto* link : owned_)
        delete link;
}

void recording_link_sink::publish(unsigned long long device_id, kelvo::core::connection* link)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({true, device_id, link});
    owned_.insert(link);
}

void recording_link_sink::withdraw(unsigned long long device_id, kelvo::core::connection* link)
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({false, device_id, link});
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
        if (e.published)
            out.insert(e.link);
        else
            out.erase(e.link);
    }
    return out;
}
