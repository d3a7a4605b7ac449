/*
 * Models a training computer for tests: a file tree and a device_state under one mutex, a fault
 * script, a log of received messages and an optional notification sink. A framing calls
 * begin_exchange once per host message and then answer. answer records the message, waits out any
 * hold, applies a scripted or message-aimed fault, and otherwise runs the message through
 * file_operations or query_answers over the same files and state. From its own thread a test fills
 * the files and state, scripts faults, holds or interrupts the device and raises notifications.
 * changed_ wakes waiters on new messages, releases, interrupts and the end of sink calls.
 */
#include "sim/simulated_device.hpp"

#include <stdexcept>

#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "sim/file_operations.hpp"
#include "sim/query_answers.hpp"
#include "user_database.pb.h"

namespace sim {

simulated_device::simulated_device() = default;

simulated_device::~simulated_device()
{
    // Wakes any exchange blocked in a hold or a delay before the members are destroyed.
    interrupt();
}

// --- the framing seam ---

exchange simulated_device::begin_exchange()
{
    lock held(mutex_);
    // Exchanges are numbered from 1 in the order framings begin them, and each one gets its fault
    // from script_.next().
    return exchange{++exchanges_, script_.next()};
}

reply simulated_device::answer(exchange const& current, request const& message)
{
    // script_.next_for(message) is consulted only when the exchange's scripted fault is none.
    exchange const taken{current.number, current.scripted.what == fault::kind::none ? aimed_fault(message)
                                                                                    : current.scripted};
    // Recorded before the hold, so a test waiting for received messages sees this one while the
    // device still withholds its answer.
    record(taken, message);
    wait_while_held();
    auto const& f = taken.scripted;
    // A delay only postpones the normal answer; a status fault answers its status and data without
    // running the message.
    if (f.what == fault::kind::delay)
        wait_out(f.delay);
    if (f.what == fault::kind::status)
        return reply{f.status, f.data, {}};
    auto answered = carry_out(message);
    // Keeps the first f.bytes bytes, e.g. bytes 3 turns "hello" into "hel"; shorter data is left
    // whole.
    if (f.what == fault::kind::truncated_reply && answered.data.size() > f.bytes)
        answered.data.resize(f.bytes);
    // The garbled bytes replace the data but keep the real status.
    if (f.what == fault::kind::garbled_reply)
        answered.data = f.data;
    return answered;
}

fault simulated_device::aimed_fault(request const& message)
{
    lock held(mutex_);
    return script_.next_for(message);
}

reply simulated_device::carry_out(request const& message)
{
    // Each message gets a fresh file_operations or query_answers over the shared files and state,
    // run under the mutex so that test-thread changes cannot interleave with it.
    lock held(mutex_);
    switch (message.what) {
    case request::kind::operation:
        return file_operations(files_, state_).run(message.header, message.payload);
    case request::kind::query:
        return query_answers(state_, files_).query(message.id, message.payload);
    case request::kind::notification:
        return query_answers(state_, files_).notification(message.id, message.payload);
    }
    return reply{protocol::INVALID_COMMAND, {}, {}};
}

void simulated_device::record(exchange const& current, request const& message)
{
    // command stays -1 and path stays empty unless the message is an operation whose header
    // parses.
    received_message entry{message, current.number, current.scripted, -1, {}};
    protocol::PbKFtpOperation operation;
    if (message.what == request::kind::operation && operation.ParseFromString(message.header)) {
        entry.command = operation.command();
        entry.path = operation.path();
    }
    lock held(mutex_);
    received_.push_back(std::move(entry));
    // Wakes wait_for_received.
    changed_.notify_all();
}

void simulated_device::wait_out(std::chrono::milliseconds delay)
{
    lock held(mutex_);
    // Returns early on interrupt; otherwise sleeps for the whole delay.
    changed_.wait_for(held, delay, [this] { return interrupted_; });
}

void simulated_device::wait_while_held()
{
    lock held(mutex_);
    // release sets held_until_ to the clock's epoch, which is already past, so the wait ends;
    // interrupt ends every hold.
    changed_.wait_until(held, held_until_, [this] {
        return interrupted_ || std::chrono::steady_clock::now() >= held_until_;
    });
}

void simulated_device::hold(std::chrono::milliseconds limit)
{
    lock held(mutex_);
    // Replaces any earlier deadline; the hold also ends on its own once the limit passes.
    held_until_ = std::chrono::steady_clock::now() + limit;
}

void simulated_device::release()
{
    lock held(mutex_);
    held_until_ = {};
    changed_.notify_all();
}

void simulated_device::interrupt()
{
    lock held(mutex_);
    interrupted_ = true;
    changed_.notify_all();
}

void simulated_device::set_notification_sink(notification_sink sink)
{
    lock held(mutex_);
    // Waits until no notify call is still running a copy of the old sink, so the old sink is never
    // called after it has been replaced.
    changed_.wait(held, [this] { return sink_calls_ == 0; });
    sink_ = std::move(sink);
}

std::string simulated_device::device_id() const
{
    data::PbDeviceInfo info;
    auto const stored = file("/DEVICE.BPB");
    // Partial parsing accepts a record with unset fields; a missing or unparsable file gives an
    // empty id.
    if (!stored || !info.ParsePartialFromString(*stored))
        return {};
    return info.deviceid();
}

// --- files ---

void simulated_device::load(std::string const& host_folder)
{
    lock held(mutex_);
    files_.load(host_folder);
}

void simulated_device::put_file(std::string const& path, std::string const& content)
{
    lock held(mutex_);
    // Non-canonical paths are rejected, and missing parent folders are created before the write.
    auto const canonical = file_tree::canonical(path);
    if (!canonical || !files_.make_directories(file_tree::parent_of(*canonical)) ||
        !files_.write(*canonical, content))
        throw std::invalid_argument("cannot put a file at " + path);
}

void simulated_device::make_directory(std::string const& path)
{
    lock held(mutex_);
    if (!files_.make_directories(path))
        throw std::invalid_argument("cannot make a folder at " + path);
}

bool simulated_device::remove(std::string const& path)
{
    lock held(mutex_);
    return files_.remove(path);
}

std::optional<std::string> simulated_device::file(std::string const& path) const
{
    lock held(mutex_);
    return files_.file(path);
}

bool simulated_device::is_directory(std::string const& path) const
{
    lock held(mutex_);
    return files_.is_directory(path);
}

void simulated_device::set_device_info(data::PbDeviceInfo const& info)
{
    put_file("/DEVICE.BPB", info.SerializePartialAsString());
}

void simulated_device::add_user(std::uint32_t user, data::PbUserIdentifier const& identifier)
{
    put_file("/U/" + std::to_string(user) + "/USERID.BPB", identifier.SerializePartialAsString());
}

void simulated_device::set_current_user(std::uint32_t user)
{
    data::PbUserDb database;
    database.set_current_user_index(user);
    // Writes a whole new database, replacing any stored one rather than merging into it.
    put_file("/U/UDB.BPB", database.SerializeAsString());
}

// --- state and faults ---

device_state simulated_device::state() const
{
    lock held(mutex_);
    // Returns a copy taken under the lock.
    return state_;
}

void simulated_device::update(std::function<void(device_state&)> const& change)
{
    lock held(mutex_);
    // The change runs with the mutex held, so it must not call this device's methods, which would
    // take the same mutex again.
    change(state_);
}

void simulated_device::script(fault f, unsigned exchanges)
{
    lock held(mutex_);
    script_.add(std::move(f), exchanges);
}

void simulated_device::clear_script()
{
    lock held(mutex_);
    script_.clear();
}

// --- device notifications ---

void simulated_device::notify(notification const& raised)
{
    notification_sink sink;
    {
        lock held(mutex_);
        // With no sink set, the notification is dropped.
        if (!sink_)
            return;
        // The sink is copied and called outside the mutex, so it may call back into the device;
        // sink_calls_ counts the calls still running.
        sink = sink_;
        ++sink_calls_;
    }
    // Its destructor decrements the count and notifies even if the sink throws, which unblocks
    // set_notification_sink.
    struct call_end {
        simulated_device& device;
        ~call_end()
        {
            lock held(device.mutex_);
            --device.sink_calls_;
            device.changed_.notify_all();
        }
    } ended{*this};
    sink(raised);
}

void simulated_device::notify_idling()
{
    notify(notification{protocol::IDLING, {}});
}

void simulated_device::notify_battery(std::uint32_t percent, std::optional<bool> charging)
{
    protocol::PbKFtpBatteryStatusResult battery;
    battery.set_battery_status(percent);
    // charging is set only when given, so an empty optional leaves the field out.
    if (charging)
        battery.set_charging(*charging);
    notify(notification{protocol::BATTERY_STATUS, battery.SerializeAsString()});
}

void simulated_device::notify_sync_required()
{
    notify(notification{protocol::SYNC_REQUIRED, {}});
}

void simulated_device::notify_filesystem_modified(int action, std::string const& path)
{
    protocol::PbKFtpFilesystemModifiedParams params;
    params.set_action(static_cast<protocol::Action>(action));
    params.set_path(path);
    notify(notification{protocol::FILESYSTEM_MODIFIED, params.SerializePartialAsString()});
}

// --- what the host sent ---

std::vector<simulated_device::received_message> simulated_device::received() const
{
    lock held(mutex_);
    return received_;
}

bool simulated_device::wait_for_received(std::size_t count, std::chrono::milliseconds limit) const
{
    lock held(mutex_);
    // Returns false if fewer than count messages are logged within limit; messages recorded before
    // the call count too.
    return changed_.wait_for(held, limit, [&] { return received_.size() >= count; });
}

void simulated_device::clear_received()
{
    lock held(mutex_);
    received_.clear();
}

}  // namespace sim
