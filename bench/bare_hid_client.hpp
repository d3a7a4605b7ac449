#pragma once
#include <cstddef>
#include <string>

#include "kelvo/usb/hid_report.hpp"

// The least a host needs to move a file over kftp in HID reports, for
// comparison with the HID link: one SOCK_SEQPACKET socket (one datagram per
// report), the reports built by hand, lock step (a full frame, then its
// acknowledgement). It counts the reports it sends and receives. Failures
// throw std::runtime_error.
class bare_hid_client {
public:
    // Takes ownership of `fd`.
    explicit bare_hid_client(int fd);
    ~bare_hid_client();

    bare_hid_client(bare_hid_client const&) = delete;
    bare_hid_client& operator=(bare_hid_client const&) = delete;

    // GET of `path` into `into` (at most `capacity` bytes): the file's size.
    std::size_t read_file(std::string const& path, char* into, std::size_t capacity);
    // PUT of `path` with `size` bytes.
    void write_file(std::string const& path, char const* bytes, std::size_t size);

    std::size_t reports() const { return reports_; }

private:
    void send_message(std::string const& header, char const* data, std::size_t size);
    // The response's data into `into` (null: dropped): their size.
    std::size_t receive_response(char* into, std::size_t capacity);
    void send_report(kelvo::usb::hid_report const& report);
    void receive_report(kelvo::usb::hid_report& report);

    int fd_;
    std::size_t reports_ = 0;
};
