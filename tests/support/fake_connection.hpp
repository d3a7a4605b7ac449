#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelvo/core/connection.hpp"

// An in-memory device link for tests of the session, its device operations
// and the engine. Thread-safe: the session calls it under its links mutex
// while cancel() may come from another thread.
//
// File tree: the root "/" always exists. fetch() answers the entries of a
// directory directly (directories named without their trailing "/", files
// with their size; times 0), so tests don't depend on the wire listing.
// A missing path gives kelvo::no_such_file_or_directory. merge() appends the
// bytes to the file, which for a serialised protobuf record is exactly what
// parsing the merged message sees.
//
// Queries, notifications and raw requests answer from per-id scripts of
// (status, reply bytes); an empty script answers status 0 with no bytes.
// Everything sent is recorded in order.
//
// Cancel: cancel() sets a request flag (0 -> 1) and wakes a blocked
// operation; the next operation that starts, or the one that is blocked,
// consumes it and throws kelvo::operation_canceled. revoke() clears a
// request that nothing consumed. block_next(op) makes the next call of `op`
// wait (at most `block_limit`, then kelvo::operation_timed_out) until it is
// cancelled or unblock() is called; wait_until_blocked() tells the test it
// is there.
class fake_connection : public kelvo::core::connection {
public:
    enum class operation { disk_free, fetch, create, read, write, merge, remove, query, advertise, request };

    struct reply {
        int status = 0;
        std::string bytes;
    };

    struct sent {
        operation op;
        int id;              // query or notification id; 0 otherwise
        std::string path;    // file operations
        std::string bytes;   // parameters, or the data written or sent
        std::string header;  // raw requests
    };

    explicit fake_connection(std::string type = "HID", std::string name = "");
    ~fake_connection() override;

    // --- configuration ---
    void set_type(std::string type, bool written = true);
    void set_name(std::string name, bool written = true);
    void set_disk_space(kelvo::disk_space space);
    void set_disconnect_result(int result);

    void add_directory(std::string const& path);
    void add_file(std::string const& path, std::string const& content);
    bool has_file(std::string const& path) const;
    bool has_directory(std::string const& path) const;
    std::string file(std::string const& path) const;

    void script_query(int id, int status, std::string bytes = {});
    void script_notification(int id, int status);
    void script_request(int status, std::string bytes = {});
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

    void block_next(operation op);
    bool wait_until_blocked(std::chrono::milliseconds limit = std::chrono::seconds(5));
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
    bool begin(lock& held, sent call) const;
    void consume_cancel(lock& held) const;
    void wait_while_blocked(lock& held) const;
    void require_directory(std::string const& path) const;
    void require_parent(std::string const& path) const;
    static reply next_reply(std::map<int, std::deque<reply>>& script, int id);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string type_;
    bool type_written_ = true;
    std::string name_;
    bool name_written_ = true;
    kelvo::disk_space disk_space_;
    int disconnect_result_ = 0;

    std::set<std::string> directories_;
    std::map<std::string, std::string> files_;

    std::map<int, std::deque<reply>> queries_;
    std::map<int, std::deque<reply>> notifications_;
    std::deque<reply> requests_;
    mutable std::map<operation, std::exception_ptr> failures_;
    mutable std::map<std::pair<operation, std::string>, std::exception_ptr> failures_at_;
    mutable std::set<operation> false_answers_;
    mutable std::vector<sent> sent_;

    mutable std::set<operation> cancel_during_next_;
    mutable std::set<operation> block_next_;
    mutable bool blocked_ = false;
    mutable bool unblocked_ = false;
    mutable int cancel_flag_ = 0;
    int cancels_ = 0;
    int revokes_ = 0;
    int closes_ = 0;
};
