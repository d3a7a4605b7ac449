#pragma once
#include <string>
#include <vector>

#include "sim/notification.hpp"

namespace sim {

// The device's answer to one host message: the kftp status (0 for success,
// else a PbKFtpError value) and, with status 0, the reply bytes (a file, a
// directory listing or a query result; often none). `then` holds the
// notifications that the device raises because of the request (for example
// a file-system change); the framing sends them after the reply, when its
// link is free again. A framing whose host does not wait for an answer to a
// host-to-device notification sends no reply for one, but still sends `then`.
struct reply {
    int status = 0;
    std::string data;
    std::vector<notification> then;
};

}  // namespace sim
