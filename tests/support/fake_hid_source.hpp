#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "kelvo/usb/hid_device_source.hpp"

// A device source for driver tests: devices are plugged in and out by the
// test; the driver hears of them on its own thread, as from udev.
class fake_hid_source : public kelvo::usb::hid_device_source {
public:
    void plug(std::uint64_t entry, std::shared_ptr<kelvo::usb::hid_handle> handle);
    void unplug(std::uint64_t entry);
    // Waits (at most 5 s) until the driver has heard of every change.
    bool wait_until_reported();
    int runs() const;

    void run(kelvo::usb::hid_device_events& events, std::function<void()> const& ready) override;
    void stop() override;

private:
    struct change {
        std::uint64_t entry;
        std::shared_ptr<kelvo::usb::hid_handle> handle;  // null: removal
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, std::shared_ptr<kelvo::usb::hid_handle>> present_;
    std::deque<change> changes_;
    bool running_ = false;
    bool stopping_ = false;
    bool reporting_ = false;
    int runs_ = 0;
};
