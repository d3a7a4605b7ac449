#pragma once
#include <istream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "kelvo/battery_status.hpp"
#include "kelvo/device_info.hpp"
#include "kelvo/disk_space.hpp"
#include "kelvo/entry.hpp"
#include "kelvo/integer_types.hpp"
#include "kelvo/local_time.hpp"
#include "kelvo/universal_time.hpp"

namespace kelvo {

// The public handle of one connected training computer. Only the library
// creates sessions (one per device id) and deletes them after the last
// link's disconnected() has been reported. Links are named by opaque
// handles (null: no link) that are compared by identity only.
//
// Device operations normalise their path first (it must then begin with
// "/": kelvo::invalid_parameter), refuse a stream whose exception mask is
// not zero (kelvo::stream_failure), and answer kelvo::session_expired once
// every link is gone. Hold a kelvo::session_lock around a sequence of
// operations.
class session {
public:
    // The active link and every link, taken together.
    struct state_t {
        void* active = nullptr;
        std::set<void*> links;
    };

    using placement_t = unsigned long long;

    session() = default;
    session(session const&) = delete;
    session& operator=(session const&) = delete;
    virtual ~session();

    virtual void* active() const = 0;
    // Selects nothing in this system: always false.
    virtual bool activate(void* link) = 0;
    virtual unsigned long links() const = 0;
    virtual void links(std::set<void*>& out) const = 0;
    virtual void state(state_t& out) const = 0;
    // `out`: the links not in `before`; true when there are any.
    virtual bool found(std::set<void*> const& before, std::set<void*>& out) const = 0;
    // `out`: the members of `before` that are no longer links.
    virtual bool lost(std::set<void*> const& before, std::set<void*>& out) const = 0;
    virtual std::string type(void* link) const = 0;
    virtual bool owns_link(void* link) const = 0;
    // The first link in handle order with this type; null when none.
    virtual void* find_link(std::string const& type) const = 0;
    virtual std::string name(void* link) const = 0;
    // No link knows its placement: kelvo::not_implemented.
    virtual placement_t placement(void* link) const = 0;
    virtual unsigned long long device_id() const = 0;
    virtual kelvo::disk_space disk_free() const = 0;
    virtual bool fetch(std::string const& path, kelvo::entries& out) = 0;
    virtual bool create(std::string const& path) = 0;
    virtual void read(std::string const& path, std::ostream& out) = 0;
    virtual void write(std::string const& path, std::istream& in) = 0;
    virtual void merge(std::string const& path, std::istream& in) = 0;
    virtual bool remove(std::string const& path) = 0;
    // Asks the operation running on the active link (on another thread) to
    // stop; never throws.
    virtual void cancel() = 0;
    // One raw kftp request; answers the device status code.
    virtual int request(std::stringstream& header, std::stringstream& out, std::stringstream& in,
                        bool read) = 0;
    // Asks every link to end; kelvo::device_busy when a link refuses.
    virtual bool close() = 0;
    // Called by the library once the listeners have been told of the session.
    virtual void adopt() = 0;

    // --- device operations ---
    // Each exchange sends again at once while the device asks for it (within
    // a bound, then kelvo::try_again), and maps a status code that its group
    // does not take as done to an exception of the family.

    // The device information record "/DEVICE.BPB"; kelvo::bad_data when it
    // does not parse.
    kelvo::device_info info() const;
    // Notification RESET; a device that answers that it is rebooting is done.
    void reset(bool sleep, bool do_factory_defaults, bool ota_fwupdate);
    // The clock the device shows its user; an offset outside -720..840
    // minutes is not sent.
    kelvo::local_time user_time() const;
    void user_time(kelvo::local_time const& time);
    kelvo::universal_time system_time() const;
    void system_time(kelvo::universal_time const& time);
    // Milliseconds since 1970 UTC; no device tells it, so always 0 (none).
    long long timestamp() const;
    // Notifications START_SYNC and STOP_SYNC; a device that does not know
    // them is done as well. A description is sent only for a
    // synchronisation that did not complete; stop_sync(description) means
    // "not completed" whenever there is a description.
    void start_sync();
    void stop_sync();
    void stop_sync(bool completed);
    void stop_sync(bool completed, char const* description);
    void stop_sync(char const* description);
    void enable_adb(bool enable);
    kelvo::battery_status battery_status() const;
    bool inactivity_status() const;
    // Asks the device to free `required_bytes`; answers its disk space after.
    kelvo::disk_space cleanup_disk(unsigned long long required_bytes);
    // `nonce` must point to 16 readable bytes. kelvo::no_such_user when the
    // device does not know `user`.
    std::string generate_challenge_token(unsigned int user, unsigned char const* nonce) const;

    // Raw kftp query and host notification: the device status code comes
    // back unchanged (no re-send, no mapping to exceptions).
    int query(int id, std::stringstream& params, std::stringstream& result);
    int advertise(int id, std::stringstream& params);

    // --- users and credentials (records under "/U") ---
    // Take no lock of their own except user_id(); hold a kelvo::session_lock.

    // The current user of "/U/UDB.BPB"; kelvo::bad_data when it does not parse.
    unsigned int current_user() const;
    // kelvo::no_such_user when the device refuses the user.
    void current_user(unsigned int user);
    // The numbers of the user folders under "/U" (names read as std::stoi
    // reads them; names that are no number are traced and left out).
    std::set<kelvo::uint32> users() const;
    // kelvo::no_such_user without the user's record, kelvo::prerequisite_not_met
    // when the record holds no master id.
    unsigned long long master_id(unsigned int user) const;
    // The first user folder, in name order, whose record holds `master_id`;
    // kelvo::prerequisite_not_met when none does. Locks the session itself
    // (kelvo::system_busy when another thread holds it).
    kelvo::uint32 user_id(kelvo::uint64 master_id) const;
    // Binds `user` to `master_id` and sets its password (at most 16 bytes,
    // else kelvo::invalid_parameter before anything is sent). The device
    // keeps the password unenciphered; it never reaches a trace line.
    void update_credentials(unsigned int user, unsigned long long master_id, std::string const& password);

    // File-system helpers, built on fetch() and therefore on the active link.
    void root(kelvo::entries& out);
    // Lists the parent of `path` and answers the type of its base name
    // ("/" is a directory without asking the device);
    // kelvo::no_such_file_or_directory when the name is not listed.
    kelvo::entry::type_t entry_type(std::string const& path);
    bool is_file(std::string const& path);
    bool is_directory(std::string const& path);
    // As is_file and is_directory, but false for a missing entry.
    bool has_file(std::string const& path);
    bool has_directory(std::string const& path);
    // Not supported: leaves `out` unchanged and answers false.
    bool fetch_recursively(std::string const& path, kelvo::entries& out);
};

}  // namespace kelvo
