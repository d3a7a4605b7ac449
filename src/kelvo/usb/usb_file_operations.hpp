#pragma once
#include <functional>
#include <istream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "kelvo/core/resend_limit.hpp"
#include "kelvo/disk_space.hpp"
#include "kelvo/entry.hpp"

namespace kelvo {
namespace usb {

// The kftp file operations of every USB link, over the three exchanges that
// its framing supplies: builds the request headers, sends a request again
// while the device answers TRY_AGAIN (within the resend limit), turns
// statuses into exceptions through the USB file-operation status table and
// parses the replies. Holds no lock and no state besides the limit: it runs
// on the caller's thread, under the caller's serialisation. Exceptions of
// the exchanges pass through.
class usb_file_operations {
public:
    // Each returns the device's status (0 for success) or a code of the
    // transport's own, which is taken as a status.
    struct exchanges {
        // A read-type request: the response data go to `reply`.
        std::function<int(std::stringstream& header, std::ostream& reply)> read;
        // A write-type request followed by every byte of `data`.
        std::function<int(std::stringstream& header, std::istream& data)> write;
        std::function<int(int id, std::stringstream& params, std::stringstream& result)> query;
    };

    // The detail of the kelvo::bad_response for a listing that does not
    // parse, from the caller's path and the reply's initialization-error
    // text.
    using listing_failure = std::function<std::string(std::string const& path, std::string const& error)>;

    usb_file_operations(exchanges link, listing_failure failure);

    kelvo::disk_space disk_free() const;
    bool fetch(std::string const& path, std::set<kelvo::entry>& out) const;
    bool create(std::string const& path) const;
    void read(std::string const& path, std::ostream& out) const;
    void write(std::string const& path, std::istream& in) const;
    void merge(std::string const& path, std::istream& in) const;
    bool remove(std::string const& path) const;

    // How long a request is sent again while the device answers TRY_AGAIN.
    void resends(core::resend_limit const& limit);

private:
    // A request without repetition: a read into `out`, or a write of `data`
    // (nothing when null).
    int send_request(int command, std::string const& path, std::ostream* out, std::istream* data) const;
    // Sends a request until the device answers anything but TRY_AGAIN;
    // `reply` (when given) holds the last answer's data.
    int send_until_served(int command, std::string const& path, std::stringstream* reply) const;

    exchanges link_;
    listing_failure listing_failure_;
    core::resend_limit resends_;
};

}  // namespace usb
}  // namespace kelvo
