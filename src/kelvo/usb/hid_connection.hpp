#pragma once
#include <atomic>
#include <set>
#include <sstream>
#include <string>

#include "kelvo/core/connection.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/core/resend_limit.hpp"
#include "kelvo/usb/hid_device.hpp"
#include "kelvo/usb/hid_notification_handler.hpp"
#include "kelvo/usb/usb_file_operations.hpp"
#include "kelvo/usb/usb_notification_dispatcher.hpp"

namespace kelvo {
namespace usb {

// The engine's link to a training computer attached as a USB HID device:
// file operations, queries and host notifications go through the device's
// framing (hid_device), the file operations are those of every USB link
// (usb_file_operations), and device notifications become engine messages.
class hid_connection : public core::connection, public hid_notification_handler {
public:
    // Copies the device record, opens it (not exclusively) and starts its
    // notification listener. A device that cannot be opened still makes a
    // connection; every operation of it fails with kelvo::link_lost.
    hid_connection(hid_device const& record, core::engine_port& engine);
    ~hid_connection() override;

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

    bool notification(int id, std::stringstream& params) override;
    // Raises the cancel flag and stops the device's notification listener.
    void stop();

    unsigned long long device_id() const { return device_id_; }

    // How long a request is sent again while the device answers TRY_AGAIN.
    void resends(core::resend_limit const& limit);

private:
    mutable hid_device device_;
    unsigned long long device_id_;
    mutable hid_device::cancel_flag cancel_{0};
    usb_file_operations files_;
    usb_notification_dispatcher notifications_;
};

}  // namespace usb
}  // namespace kelvo
