#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kelvo/core/connection.hpp"
#include "kelvo/session.hpp"

namespace kelvo {
class session_lock;

namespace core {

// The session of one device id: the links over which the device is reached,
// one of them active, and what the engine and the event threads need to
// follow the session's life. Device operations are forwarded to the active
// link with the links mutex held for the whole exchange. The session owns
// neither its links (the engine does) nor its event threads.
//
// Mutexes, in lock order: the lock mutex (kelvo::session_lock), the links
// mutex, the link-change mutex. cancel() and the session lock's release take
// the link-change mutex alone; the signal mutex is never held with another.
class session : public kelvo::session {
public:
    explicit session(unsigned long long device_id);
    ~session() override;

    void* active() const override;
    bool activate(void* link) override;
    unsigned long links() const override;
    void links(std::set<void*>& out) const override;
    void state(state_t& out) const override;
    bool found(std::set<void*> const& before, std::set<void*>& out) const override;
    bool lost(std::set<void*> const& before, std::set<void*>& out) const override;
    std::string type(void* link) const override;
    bool owns_link(void* link) const override;
    void* find_link(std::string const& type) const override;
    std::string name(void* link) const override;
    placement_t placement(void* link) const override;
    unsigned long long device_id() const override;
    kelvo::disk_space disk_free() const override;
    bool fetch(std::string const& path, kelvo::entries& out) override;
    bool create(std::string const& path) override;
    void read(std::string const& path, std::ostream& out) override;
    void write(std::string const& path, std::istream& in) override;
    void merge(std::string const& path, std::istream& in) override;
    bool remove(std::string const& path) override;
    void cancel() override;
    int request(std::stringstream& header, std::stringstream& out, std::stringstream& in,
                bool read) override;
    bool close() override;
    void adopt() override;

    int query(int id, std::stringstream& params, std::stringstream& result);
    int advertise(int id, std::stringstream& params);

    // Engine thread: adds a link (active when it is the first or when
    // `make_active`); true when it is now the only link.
    bool add(connection* link, bool make_active);
    // Engine thread: removes a link; an active link is replaced by the
    // remaining link of lowest address. True when no link is left.
    bool remove(connection* link);

    // Event threads started for this session (engine thread only).
    std::set<std::thread*>& events();
    std::set<std::thread*> const& events() const;

    // Blocks until adopt() has run.
    void wait_for_adoption();
    bool is_adopted() const;
    // The session's first event thread: blocks until signal().
    void wait();
    // The device has gone and the session is about to be deleted.
    void signal();

private:
    friend class kelvo::session_lock;

    void require_lock_mutex() const;
    connection& checked_link(void* link) const;
    // The link's type or name text.
    std::string link_text(void* link, bool (connection::*get)(std::string&) const) const;

    template <class Operation>
    auto on_active_link(Operation operation) const;

    unsigned long long const device_id_;
    std::set<std::thread*> events_;
    std::set<connection*> links_;
    connection* active_ = nullptr;
    mutable std::mutex links_mutex_;
    std::unique_ptr<std::recursive_mutex> lock_mutex_;
    // Changed only by the thread owning the lock mutex; atomic because an
    // observer reads it before acquiring.
    std::atomic<unsigned long> holders_{0};
    mutable std::mutex link_change_mutex_;
    std::atomic<bool> adopted_{false};
    std::condition_variable adoption_;
    std::mutex signal_mutex_;
    std::condition_variable signal_condition_;
    std::atomic<bool> signalled_{false};
};

}  // namespace core
}  // namespace kelvo
