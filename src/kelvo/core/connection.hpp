#pragma once
#include <istream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "kelvo/disk_space.hpp"
#include "kelvo/entry.hpp"

namespace kelvo {
namespace core {

// One transport link to one device. Its address is the link handle that the
// public session hands out. The core session calls every operation but
// cancel() with its links mutex held (so at most one runs per session);
// cancel() comes from another thread while an operation runs, and revoke()
// from the release of the session lock. Paths arrive normalised, non-empty
// and beginning with "/". File operations throw on failure; the int results
// are device status codes (0 for success).
class connection {
public:
    // The placement value; no link of this system knows its placement.
    using placement_t = unsigned long long;

    virtual ~connection();

    // "HID", "CDC_ACM" or "TCP"; true when a type was written.
    virtual bool type(std::string& out) const = 0;
    // Empty for the USB links, "Dorvik" for the network link.
    virtual bool name(std::string& out) const = 0;
    virtual kelvo::disk_space disk_free() const = 0;
    virtual bool fetch(std::string& path, std::set<kelvo::entry>& out) = 0;
    virtual bool create(std::string& path) = 0;
    virtual void read(std::string& path, std::ostream& out) = 0;
    virtual void write(std::string& path, std::istream& in) = 0;
    virtual void merge(std::string& path, std::istream& in) = 0;
    virtual bool remove(std::string& path) = 0;
    // Makes the operation running on this link end early.
    virtual void cancel() = 0;
    // Withdraws a cancel request that no operation has consumed yet.
    virtual void revoke() = 0;
    virtual int query(int id, std::stringstream& params, std::stringstream& result) = 0;
    virtual int advertise(int id, std::stringstream& params) = 0;
    // With `read` the response data go to `out`, otherwise the request data
    // come from `in`.
    virtual int request(std::stringstream& header, std::stringstream& out, std::stringstream& in,
                        bool read) = 0;
    // Below 0 when the device refuses to end the link because it is busy.
    virtual int disconnect() = 0;
    // Called by the engine after the link has been withdrawn, before deletion.
    virtual void close() = 0;
    // Throws kelvo::not_implemented ("Device's placement is not known.").
    virtual placement_t const& placement() const;
};

}  // namespace core
}  // namespace kelvo
