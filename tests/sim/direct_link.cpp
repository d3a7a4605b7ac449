/*
 * Runs exchanges on the caller's thread against a device_port and applies the on-wire faults
 * itself. refuse and disconnect_in_request return before answer() is called, and the other on-wire
 * kinds act after it. Once a disconnect is recorded, send() reports disconnected without reaching
 * the device. Notifications raised by the device, or listed in an answer's then, are collected
 * under mutex_, and wait_for_notifications() wakes when enough have come.
 */
#include "sim/direct_link.hpp"

#include "kftp_request.pb.h"

namespace sim {

direct_link::direct_link(device_port& device) : device_(device)
{
    // Each notification is appended as it is raised, on the raising thread.
    device_.set_notification_sink([this](notification const& raised) { collect({raised}); });
}

direct_link::~direct_link()
{
    // The device waits for running sink calls to end, so collect() cannot run on this object once
    // it is destroyed.
    device_.set_notification_sink(nullptr);
}

direct_link::outcome direct_link::send(request const& message)
{
    if (!connected())
        return outcome{outcome::how::disconnected, {}};
    auto const current = device_.begin_exchange();
    auto const& f = current.scripted;
    if (f.what == fault::kind::refuse)
        return outcome{outcome::how::refused, reply{f.status, {}, {}}};
    if (f.what == fault::kind::disconnect_in_request)
        return disconnect({});
    auto answered = device_.answer(current, message);
    switch (f.what) {
    case fault::kind::silence:
        return outcome{outcome::how::silent, {}};
    case fault::kind::disconnect_in_reply:
        // Keeps the first bytes of reply data, up to the fault's count. The reply's notifications
        // are dropped, since they would follow the reply.
        answered.data.resize(std::min(answered.data.size(), f.bytes));
        answered.then.clear();
        return disconnect(std::move(answered));
    case fault::kind::malformed_frame:
        return outcome{outcome::how::malformed, {}};
    default:
        break;
    }
    // The notifications move to the collected list, so the outcome's reply carries none.
    collect(answered.then);
    answered.then.clear();
    return outcome{outcome::how::answered, std::move(answered)};
}

direct_link::outcome direct_link::disconnect(struct reply sent_before)
{
    std::lock_guard<std::mutex> held(mutex_);
    connected_ = false;
    return outcome{outcome::how::disconnected, std::move(sent_before)};
}

direct_link::outcome direct_link::operation(int command, std::string const& path,
                                            std::string const& data)
{
    protocol::PbKFtpOperation header;
    header.set_command(static_cast<protocol::PbKFtpOperation::Command>(command));
    header.set_path(path);
    return send(request::operation(header.SerializeAsString(), data));
}

direct_link::outcome direct_link::get(std::string const& path)
{
    return operation(protocol::PbKFtpOperation::GET, path, {});
}

direct_link::outcome direct_link::put(std::string const& path, std::string const& data)
{
    return operation(protocol::PbKFtpOperation::PUT, path, data);
}

direct_link::outcome direct_link::merge(std::string const& path, std::string const& data)
{
    return operation(protocol::PbKFtpOperation::MERGE, path, data);
}

direct_link::outcome direct_link::remove(std::string const& path)
{
    return operation(protocol::PbKFtpOperation::REMOVE, path, {});
}

direct_link::outcome direct_link::query(int id, std::string const& params)
{
    return send(request::query(id, params));
}

direct_link::outcome direct_link::advertise(int id, std::string const& params)
{
    return send(request::notification(id, params));
}

bool direct_link::connected() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return connected_;
}

std::vector<notification> direct_link::notifications() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return notifications_;
}

bool direct_link::wait_for_notifications(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    // Counts every notification collected so far, not only those since the call. Returns false
    // when the limit passes first.
    return arrived_.wait_for(held, limit, [&] { return notifications_.size() >= count; });
}

void direct_link::collect(std::vector<notification> const& raised)
{
    std::lock_guard<std::mutex> held(mutex_);
    notifications_.insert(notifications_.end(), raised.begin(), raised.end());
    arrived_.notify_all();
}

}  // namespace sim
