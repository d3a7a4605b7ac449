#pragma once
#include <memory>

#include "kelvo/dorvik/tcp_endpoint.hpp"

namespace kelvo {
namespace core {
class connection;
class engine_port;
}

namespace dorvik {
namespace kftp_client_observer {
class kftp_client_disconnection_observer;
}

// Opens a link to a network device's kftp service and identifies the
// device (greeting, or "/DEVICE.BPB").
class kftp_connector {
public:
    struct link {
        std::unique_ptr<core::connection> connection;
        unsigned long long device_id = 0;
    };

    virtual ~kftp_connector();

    // The identified link, its device id set; an empty link when the
    // device was not identified (the link is gone then). Throws a standard
    // exception when the link does not open or the identification read
    // fails. `observer` hears of the link's stream failures; the link
    // posts its device's notifications to `engine`.
    virtual link connect(tcp_endpoint const& endpoint,
                         kftp_client_observer::kftp_client_disconnection_observer& observer,
                         core::engine_port& engine) = 0;
};

}  // namespace dorvik
}  // namespace kelvo
