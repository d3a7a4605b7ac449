#pragma once

namespace kelvo {
namespace dorvik {
class kftp_client;

// Held by every operation of a network link: while it is held, input
// belongs to the operation and is never read as a device notification.
class listening_lock {
public:
    explicit listening_lock(kftp_client& client);
    ~listening_lock();

    listening_lock(listening_lock const&) = delete;
    listening_lock& operator=(listening_lock const&) = delete;

private:
    kftp_client& client_;
};

}  // namespace dorvik
}  // namespace kelvo
