#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device.pb.h"
#include "sim/device_port.hpp"
#include "sim/device_state.hpp"
#include "sim/fault_script.hpp"
#include "sim/file_tree.hpp"
#include "user_id.pb.h"

namespace sim {

// A simulated training computer: the device side of kftp behind the
// framing seam of device_port (file operations as file_operations says,
// queries and host notifications as query_answers says), with the controls
// a test needs: its files and state, scripted faults, device notifications
// and the record of every host message it received. Thread-safe: one mutex
// guards everything; the sink and delays run outside it.
class simulated_device : public device_port {
public:
    // One host message as the device received it.
    struct received_message {
        request message;
        unsigned long exchange = 0;
        fault scripted;
        // For a file operation whose header parses: its command (0 GET,
        // 1 PUT, 2 MERGE, 3 REMOVE) and path as sent; otherwise -1 and "".
        int command = -1;
        std::string path;
    };

    simulated_device();
    ~simulated_device() override;

    // --- the framing seam ---
    exchange begin_exchange() override;
    reply answer(exchange const& current, request const& message) override;
    void set_notification_sink(notification_sink sink) override;
    std::string device_id() const override;
    void interrupt() override;

    // --- files (missing folders above a path are created) ---
    void load(std::string const& host_folder);
    void put_file(std::string const& path, std::string const& content);
    void make_directory(std::string const& path);
    bool remove(std::string const& path);
    std::optional<std::string> file(std::string const& path) const;
    bool is_directory(std::string const& path) const;
    // "/DEVICE.BPB", "/U/<user>/USERID.BPB" and "/U/UDB.BPB".
    void set_device_info(data::PbDeviceInfo const& info);
    void add_user(std::uint32_t user, data::PbUserIdentifier const& identifier);
    void set_current_user(std::uint32_t user);

    // --- state ---
    device_state state() const;
    void update(std::function<void(device_state&)> const& change);

    // --- faults: `f` applies to the next `exchanges` exchanges (of those
    // it is aimed at), after those scripted before it ---
    void script(fault f, unsigned exchanges = 1);
    void clear_script();

    // --- holding: every answer waits until release(), at most until
    // `limit` from now (a demo keeps a state on screen while it is
    // pictured); a hold again moves the limit ---
    void hold(std::chrono::milliseconds limit);
    void release();

    // --- device notifications, through the framing's sink ---
    void notify(notification const& raised);
    void notify_idling();
    void notify_battery(std::uint32_t percent, std::optional<bool> charging = std::nullopt);
    void notify_sync_required();
    void notify_filesystem_modified(int action, std::string const& path);

    // --- what the host sent ---
    std::vector<received_message> received() const;
    // Waits (at most `limit`) until `count` messages have been received.
    bool wait_for_received(std::size_t count, std::chrono::milliseconds limit) const;
    void clear_received();

private:
    using lock = std::unique_lock<std::mutex>;

    fault aimed_fault(request const& message);
    reply carry_out(request const& message);
    void wait_out(std::chrono::milliseconds delay);
    void wait_while_held();
    void record(exchange const& current, request const& message);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    file_tree files_;
    device_state state_;
    fault_script script_;
    unsigned long exchanges_ = 0;
    bool interrupted_ = false;
    std::chrono::steady_clock::time_point held_until_{};
    std::vector<received_message> received_;
    notification_sink sink_;
    int sink_calls_ = 0;
};

}  // namespace sim
