#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/core/connection.hpp"
#include "kelvo/usb/usb_file_operations.hpp"
#include "sim/direct_link.hpp"
#include "sim/simulated_device.hpp"
#include "support/hang_limit.hpp"

// A device link for tests of the session, its device operations, the engine
// and the services above them: the link of a USB training computer without
// any framing, to the simulated training computer. Thread-safe: the session
// calls it under its links mutex while cancel() may come from another
// thread.
//
// The device (device(), a sim::simulated_device) keeps the files, answers
// the queries and notifications and carries out the faults scripted for it;
// the link reaches it on the caller's thread and settles its statuses as
// every USB link does (usb_file_operations): a missing path gives
// kelvo::no_such_file_or_directory, an existing folder to create or a
// missing entry to remove answers false. A merge into a file of no known
// record type appends the bytes, which for a serialised protobuf record is
// what parsing the merged message sees. The add_/has_/file/set_disk_space
// and script_ calls are shortcuts to the device; a scripted answer waits
// for the next message of its kind and id.
//
// The link's own hooks stand for what a transport does besides: fail_next()
// and fail_next_at() make it throw, answer_false_next() answer false,
// block_next() hold an operation until it is cancelled or unblock() is
// called (at most `block_limit`, then kelvo::operation_timed_out; a held
// close(), which the engine makes on its own thread, just goes on), and
// cancel_during_next() let a cancel come too late for an operation.
// cancel() sets a request flag (0 -> 1) and wakes a blocked operation; the
// next operation that starts, or the one that is blocked, consumes it and
// throws kelvo::operation_canceled; revoke() clears a request that nothing
// consumed. Every call is recorded in order (sent_messages()).
class fake_connection : public kelvo::core::connection {
public:
    enum class operation { disk_free, fetch, create, read, write, merge, remove, query, advertise, request, close };

    struct sent {
        operation op;
        int id;              // query or notification id; 0 otherwise
        std::string path;    // file operations
        std::string bytes;   // parameters, or the data written or sent
        std::string header;  // raw requests
    };

    explicit fake_connection(std::string type = "HID", std::string name = "");
    ~fake_connection() override;

    // --- the device ---
    sim::simulated_device& device() { return device_; }
    void set_disk_space(kelvo::disk_space space);
    void add_directory(std::string const& path);
    void add_file(std::string const& path, std::string const& content);
    bool has_file(std::string const& path) const;
    bool has_directory(std::string const& path) const;
    std::string file(std::string const& path) const;
    // The next query `id`, host notification `id` or raw request is
    // answered with `status` (and `bytes`), without being carried out.
    void script_query(int id, int status, std::string bytes = {});
    void script_notification(int id, int status);
    void script_request(int status, std::string bytes = {});

    // --- the link ---
    void set_type(std::string type, bool written = true);
    void set_name(std::string name, bool written = true);
    void set_disconnect_result(int result);
    // The next call of `op` throws `failure` instead of running.
    void fail_next(operation op, std::exception_ptr failure);
    // The next call of `op` on exactly `path` throws `failure` instead of
    // running; calls on other paths run as usual meanwhile.
    void fail_next_at(operation op, std::string const& path, std::exception_ptr failure);
    // The next call of `op` answers false (fetch, create, remove).
    void answer_false_next(operation op);
    // The next call of `op` runs to its end while a cancel request arrives
    // too late for it: the request stays pending afterwards.
    void cancel_during_next(operation op);

    // The next read streams bytes without end, as a faulty device might:
    // 1 MiB at a time until the stream refuses them (or throws) or
    // `endless_limit` bytes went; endless_streamed() is how many it took.
    void stream_without_end_next();
    std::uint64_t endless_streamed() const;
    std::uint64_t endless_limit = std::uint64_t(1) << 32;

    void block_next(operation op);
    bool wait_until_blocked(std::chrono::milliseconds limit = test_limits::hang_limit);
    void unblock();
    std::chrono::milliseconds block_limit{std::chrono::seconds(10)};

    // --- observation ---
    std::vector<sent> sent_messages() const;
    std::vector<operation> calls() const;
    bool cancel_pending() const;
    int cancels() const;
    int revokes() const;
    int closes() const;

    // --- kelvo::core::connection ---
    bool type(std::string& out) const override;
    bool name(std::string& out) const override;
    kelvo::disk_space disk_free() const override;
    bool fetch(std::string& path, std::set<kelvo::entry>& out) override;
    bool create(std::string& path) override;
    void read(std::string& path, std::ostream& out) override;
    void write(std::string& path, std::istream& in) override;
    void merge(std::string& path, std::istream& in) override;
    bool remove(std::string& path) override;
    void cancel() override;
    void revoke() override;
    int query(int id, std::stringstream& params, std::stringstream& result) override;
    int advertise(int id, std::stringstream& params) override;
    int request(std::stringstream& header, std::stringstream& out, std::stringstream& in, bool read) override;
    int disconnect() override;
    void close() override;

private:
    using lock = std::unique_lock<std::mutex>;

    // Records the call and runs the cancel, block and failure hooks; false
    // when the call is scripted to answer false.
    bool begin(sent call) const;
    void consume_cancel(lock& held) const;
    void stream_without_end(std::ostream& out);
    void wait_while_blocked(lock& held) const;
    // Holds the caller until unblock() or a cancel; false after `block_limit`.
    bool wait_for_unblock(lock& held) const;
    // One exchange with the device: its status, its data written to `out`.
    int exchange(sim::request const& message, std::ostream& out) const;

    sim::simulated_device device_;
    mutable sim::direct_link wire_{device_};
    kelvo::usb::usb_file_operations files_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string type_;
    bool type_written_ = true;
    std::string name_;
    bool name_written_ = true;
    int disconnect_result_ = 0;

    mutable std::map<operation, std::exception_ptr> failures_;
    mutable std::map<std::pair<operation, std::string>, std::exception_ptr> failures_at_;
    mutable std::set<operation> false_answers_;
    mutable std::vector<sent> sent_;

    mutable std::set<operation> cancel_during_next_;
    bool endless_next_ = false;
    std::uint64_t endless_streamed_ = 0;
    mutable std::set<operation> block_next_;
    mutable bool blocked_ = false;
    mutable bool unblocked_ = false;
    mutable int cancel_flag_ = 0;
    int cancels_ = 0;
    int revokes_ = 0;
    int closes_ = 0;
};
