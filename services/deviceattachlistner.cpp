/*
 * Keeps the one process-wide list of attach subscribers, each access under one mutex.
 */
#include "deviceattachlistner.h"

deviceattachlistner::deviceattach_subscriber::~deviceattach_subscriber() = default;

deviceattachlistner* deviceattachlistner::instance()
{
    static deviceattachlistner publisher;
    return &publisher;
}

void deviceattachlistner::add_subscriber(deviceattach_subscriber* subscriber)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // No duplicate check: a subscriber added twice is listed twice.
    _subscribers.push_back(subscriber);
}

void deviceattachlistner::remove_subscriber(deviceattach_subscriber* subscriber)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _subscribers.remove(subscriber);
}

std::vector<deviceattachlistner::deviceattach_subscriber*> deviceattachlistner::subscribers() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // A vector copy lets callers notify subscribers without holding the mutex.
    return {_subscribers.begin(), _subscribers.end()};
}
