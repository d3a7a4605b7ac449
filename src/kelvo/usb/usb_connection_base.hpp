#pragma once
#include <istream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "kelvo/core/connection.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/core/resend_limit.hpp"
#include "kelvo/usb/usb_file_operations.hpp"
#include "kelvo/usb/usb_notification_dispatcher.hpp"

namespace kelvo {
namespace usb {

// The common base of the USB links that frame kftp themselves: keeps the
// device's serial text and id, carries out the file operations of every USB
// link (usb_file_operations) over the three primitives of the transport
// (read2, write2 and query) and dispatches device notifications to the
// engine. The framing of the bytes is the transport's.
class usb_connection_base : public core::connection {
public:
    usb_connection_base(std::string const& serial_text, core::engine_port& engine);
    ~usb_connection_base() override;

    kelvo::disk_space disk_free() const override;
    bool fetch(std::string& path, std::set<kelvo::entry>& out) override;
    bool create(std::string& path) override;
    void read(std::string& path, std::ostream& out) override;
    void write(std::string& path, std::istream& in) override;
    void merge(std::string& path, std::istream& in) override;
    bool remove(std::string& path) override;
    int request(std::stringstream& header, std::stringstream& reply, std::stringstream& data, bool read) override;

    // A read-type request: the response data go to `reply`. Returns the
    // device status (0 for success).
    virtual int read2(std::stringstream& header, std::ostream& reply) = 0;
    // A write-type request followed by every byte of `data`. Returns the
    // device status.
    virtual int write2(std::stringstream& header, std::istream& data) = 0;

    unsigned long long device_id() const { return device_id_; }
    std::string const& serial_text() const { return serial_text_; }

    // One device notification with its raw parameter bytes: traced, then
    // handed to the engine.
    void notification_in(int id, std::string const& parameters);

    // How long a request is sent again while the device answers TRY_AGAIN.
    void resends(core::resend_limit const& limit);

protected:
    // The dispatch of a notification without the trace.
    void dispatch_notification(int id, std::string const& parameters);
    // The detail of the kelvo::bad_response for a listing that does not
    // parse; `error` is the reply's initialization-error text.
    virtual std::string listing_failure(std::string const& path, std::string const& error) const;

private:
    std::string const serial_text_;
    unsigned long long const device_id_;
    usb_file_operations files_;
    usb_notification_dispatcher notifications_;
};

}  // namespace usb
}  // namespace kelvo
