#pragma once

namespace kelvo {
namespace dorvik {
class kftp_client;

namespace kftp_client_observer {

// Told by a network link that one of its streams failed, so that the link
// is withdrawn. Called on the link's connection thread without the link's
// mutex held.
class kftp_client_disconnection_observer {
public:
    virtual ~kftp_client_disconnection_observer() = default;
    virtual void kftp_disconnected(kftp_client* client) = 0;
};

}  // namespace kftp_client_observer
}  // namespace dorvik
}  // namespace kelvo
