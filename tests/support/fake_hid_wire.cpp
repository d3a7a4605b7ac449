/*
 * Simulates the report traffic of one HID device. The driver's channel, fake_hid_channel, forwards
 * receive, send and interrupt to a shared fake_hid_wire, while the test queues input, installs a
 * responder, disconnects the device or refuses opens. One mutex guards all state. A send records
 * the report, then calls the responder outside the lock, so the responder can push answers onto
 * the same wire. interrupt() sets a flag that only the next open() clears, so a new channel starts
 * uninterrupted.
 */
#include "support/fake_hid_wire.hpp"

#include <cerrno>

namespace {

class fake_hid_channel : public kelvo::usb::hid_channel {
public:
    // The channel shares ownership of the wire, so the wire outlives every channel opened on it.
    explicit fake_hid_channel(std::shared_ptr<fake_hid_wire> wire) : wire_(std::move(wire)) {}

    int receive(kelvo::usb::hid_report& report, std::size_t& length) override
    {
        return wire_->receive(report, length);
    }
    int send(kelvo::usb::hid_report const& report) override { return wire_->send(report); }
    void interrupt() override { wire_->interrupt(); }

private:
    std::shared_ptr<fake_hid_wire> wire_;
};

}  // namespace

kelvo::usb::hid_report fake_hid_wire::frame(std::initializer_list<std::uint8_t> from_byte_1)
{
    kelvo::usb::hid_report report;
    // Byte 0 is the report id; e.g. frame({0x0A, 0x0B}) puts 1, 0x0A and 0x0B in bytes 0, 1 and 2.
    report[0] = 1;
    std::size_t at = 1;
    for (std::uint8_t byte : from_byte_1)
        report[at++] = byte;
    return report;
}

void fake_hid_wire::respond_with(responder answer)
{
    std::lock_guard<std::mutex> held(mutex_);
    responder_ = std::move(answer);
}

void fake_hid_wire::push(kelvo::usb::hid_report const& report)
{
    std::lock_guard<std::mutex> held(mutex_);
    input_.push_back(report);
    changed_.notify_all();
}

void fake_hid_wire::disconnect()
{
    std::lock_guard<std::mutex> held(mutex_);
    disconnected_ = true;
    changed_.notify_all();
}

std::vector<kelvo::usb::hid_report> fake_hid_wire::sent() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return sent_;
}

bool fake_hid_wire::wait_for_sent(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, limit, [&] { return sent_.size() >= count; });
}

int fake_hid_wire::receive(kelvo::usb::hid_report& report, std::size_t& length)
{
    std::unique_lock<std::mutex> held(mutex_);
    changed_.wait(held, [&] { return interrupted_ || disconnected_ || !input_.empty(); });
    // Interruption wins over queued input; after disconnect(), input already queued is still
    // delivered before ENODEV is returned.
    if (interrupted_)
        return ECANCELED;
    if (!input_.empty()) {
        report = input_.front();
        input_.pop_front();
        // The length is always the full report size.
        length = kelvo::usb::hid_report::size;
        return 0;
    }
    return ENODEV;
}

int fake_hid_wire::send(kelvo::usb::hid_report const& report)
{
    responder answer;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (disconnected_)
            return EIO;
        sent_.push_back(report);
        changed_.notify_all();
        // The responder is copied so that it runs outside the lock; if it called push() under the
        // held non-recursive mutex, it would block forever.
        answer = responder_;
    }
    if (answer)
        answer(report, *this);
    return 0;
}

void fake_hid_wire::interrupt()
{
    std::lock_guard<std::mutex> held(mutex_);
    interrupted_ = true;
    changed_.notify_all();
}

bool fake_hid_wire::open()
{
    std::lock_guard<std::mutex> held(mutex_);
    interrupted_ = false;
    return !refuse_open_;
}

fake_hid_handle::fake_hid_handle(std::string serial, std::shared_ptr<fake_hid_wire> wire)
    : serial_(std::move(serial)), wire_(std::move(wire))
{
}

std::unique_ptr<kelvo::usb::hid_channel> fake_hid_handle::open(bool)
{
    // Counts every attempt, refused ones included.
    ++opened_;
    if (!wire_->open())
        return nullptr;
    return std::make_unique<fake_hid_channel>(wire_);
}

void fake_hid_wire::refuse_open()
{
    std::lock_guard<std::mutex> held(mutex_);
    // open() does not clear this flag, so once it is set every later open() on this wire returns
    // false.
    refuse_open_ = true;
}
