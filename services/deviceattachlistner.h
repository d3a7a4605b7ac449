#pragma once
#include <list>
#include <mutex>
#include <vector>

// The process-wide publisher of network-device attach and detach events.
// Subscribers are kept in order of subscription; the publisher refers to
// them and never owns them, so a subscriber removes itself before it is
// destroyed. Thread-safe.
class deviceattachlistner {
public:
    class deviceattach_subscriber {
    public:
        virtual ~deviceattach_subscriber();
        virtual void dorvik_device_attached() = 0;
        virtual void dorvik_device_detached() = 0;
    };

    // Made on first use; lives until the process exits.
    static deviceattachlistner* instance();

    void add_subscriber(deviceattach_subscriber* subscriber);
    // Removes every entry of subscriber; nothing happens when there is none.
    void remove_subscriber(deviceattach_subscriber* subscriber);
    std::vector<deviceattach_subscriber*> subscribers() const;

private:
    deviceattachlistner() = default;

    mutable std::mutex _mutex;
    std::list<deviceattach_subscriber*> _subscribers;
};
