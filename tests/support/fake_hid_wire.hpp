#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelvo/usb/hid_channel.hpp"
#include "kelvo/usb/hid_handle.hpp"
#include "support/hang_limit.hpp"

// The report level of a HID device for tests of its framing: what the host
// sent, and the input reports that the device gives (queued by the test, or
// by a responder that runs on the sending thread for every report sent).
// Thread-safe.
class fake_hid_wire : public std::enable_shared_from_this<fake_hid_wire> {
public:
    using responder = std::function<void(kelvo::usb::hid_report const& sent, fake_hid_wire& wire)>;

    // A report with report id 1 and the given bytes from byte 1 on.
    static kelvo::usb::hid_report frame(std::initializer_list<std::uint8_t> from_byte_1);

    void respond_with(responder answer);
    void push(kelvo::usb::hid_report const& report);
    void push(std::initializer_list<std::uint8_t> from_byte_1) { push(frame(from_byte_1)); }
    // From now on receive() reports the device gone and send() fails.
    void disconnect();
    // The next open() of a handle on this wire fails.
    void refuse_open();

    std::vector<kelvo::usb::hid_report> sent() const;
    // Waits (at most `limit`) until `count` reports have been sent.
    bool wait_for_sent(std::size_t count, std::chrono::milliseconds limit = test_limits::hang_limit) const;

    // --- the channel's side ---
    int receive(kelvo::usb::hid_report& report, std::size_t& length);
    int send(kelvo::usb::hid_report const& report);
    void interrupt();
    // False when the test refused it; a new channel is not interrupted.
    bool open();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    responder responder_;
    std::deque<kelvo::usb::hid_report> input_;
    std::vector<kelvo::usb::hid_report> sent_;
    bool disconnected_ = false;
    bool refuse_open_ = false;
    bool interrupted_ = false;
};

// A matched device whose channel is a fake_hid_wire.
class fake_hid_handle : public kelvo::usb::hid_handle {
public:
    fake_hid_handle(std::string serial, std::shared_ptr<fake_hid_wire> wire);

    std::string serial() const override { return serial_; }
    std::unique_ptr<kelvo::usb::hid_channel> open(bool seize) override;
    int opened() const { return opened_; }

private:
    std::string serial_;
    std::shared_ptr<fake_hid_wire> wire_;
    int opened_ = 0;
};
