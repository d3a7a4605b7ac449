#pragma once
#include "kelvo/usb/hid_channel.hpp"

namespace kelvo {
namespace usb {

// A report channel over a file descriptor that carries one report per read
// and write: a hidraw device node, or one end of a SOCK_SEQPACKET socket
// pair standing in for a device in tests. Owns the descriptor.
class hid_fd_channel : public hid_channel {
public:
    // Takes ownership of `fd`. When the descriptor cannot be watched
    // (no wake-up pipe) every receive() fails with EIO.
    explicit hid_fd_channel(int fd);
    ~hid_fd_channel() override;

    hid_fd_channel(hid_fd_channel const&) = delete;
    hid_fd_channel& operator=(hid_fd_channel const&) = delete;

    int receive(hid_report& report, std::size_t& length) override;
    int send(hid_report const& report) override;
    void interrupt() override;

private:
    int fd_;
    bool socket_;
    int wake_[2] = {-1, -1};
};

}  // namespace usb
}  // namespace kelvo
