#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "kelvo/usb/cdc_acm_device_source.hpp"

// A tty source under the test's control: run() reports the ttys present,
// then the arrivals and removals the test queues, each on the driver's
// thread, until stop().
class fake_cdc_acm_source : public kelvo::usb::cdc_acm_device_source {
public:
    // The ttys reported as present by every later run().
    void set_present(std::vector<kelvo::usb::usb_node> ttys);
    // Queue an arrival or a removal and wait (at most 5 s) until the
    // driver's thread has handled it; false when it has not.
    bool appear(kelvo::usb::usb_node const& tty);
    bool disappear(std::uint64_t entry);

    void run(kelvo::usb::cdc_acm_device_events& events, std::function<void()> const& ready) override;
    void stop() override;

private:
    bool handled(std::function<void(kelvo::usb::cdc_acm_device_events&)> event);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<kelvo::usb::usb_node> present_;
    std::deque<std::function<void(kelvo::usb::cdc_acm_device_events&)>> queued_;
    unsigned long done_ = 0;
    unsigned long queued_total_ = 0;
    bool stopping_ = false;
};
