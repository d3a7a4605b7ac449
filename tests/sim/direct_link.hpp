#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sim/device_port.hpp"

namespace sim {

// The simplest framing: the host side calls the device on the calling
// thread, with no bytes on any wire. It runs each exchange as device_port
// asks and turns the faults that a framing carries out into outcomes:
// `silence` and `malformed_frame` are reported as such after the device
// has answered; `refuse` reports the refusal's status; a disconnect (in the
// request, or in the reply after `bytes` reply bytes) ends the link: every
// later exchange reports `disconnected` without reaching the device.
// Device notifications are collected. For the device's own tests and for
// tests that want a device without a transport.
class direct_link {
public:
    struct outcome {
        enum class how { answered, silent, refused, disconnected, malformed };
        how result = how::answered;
        // The device's reply; with `refused` its status is the refusal's;
        // with a disconnect in the reply its data are those sent before it.
        struct reply reply;
    };

    explicit direct_link(device_port& device);
    ~direct_link();

    outcome send(request const& message);
    // The file operations, with a PbKFtpOperation header of the command and
    // path (sent as given; a folder path ends in "/").
    outcome get(std::string const& path);
    outcome put(std::string const& path, std::string const& data = {});
    outcome merge(std::string const& path, std::string const& data);
    outcome remove(std::string const& path);
    outcome query(int id, std::string const& params = {});
    outcome advertise(int id, std::string const& params = {});

    bool connected() const;
    std::vector<notification> notifications() const;
    // Waits (at most `limit`) until `count` notifications have come.
    bool wait_for_notifications(std::size_t count, std::chrono::milliseconds limit) const;

private:
    outcome operation(int command, std::string const& path, std::string const& data);
    outcome disconnect(struct reply sent_before);
    void collect(std::vector<notification> const& raised);

    device_port& device_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<notification> notifications_;
    bool connected_ = true;
};

}  // namespace sim
