#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "sim/device_port.hpp"

namespace sim {

// The device side of kftp over TCP on one connected, blocking socket (with
// send and receive time-outs): reads one host message at a time from its
// frames, acknowledges every full frame, hands the message to the device
// and frames the reply (data frames, or a status frame). Carries out the
// device's wire faults in its frames: `refuse` as an error acknowledgement
// (or a status frame when the message has no acknowledgement point),
// `malformed_frame` as a first response frame with the continuation bit
// set, the disconnects by asking its owner to drop the connection.
//
// Write-type requests are read in the corrected framing or in the
// uncorrected one (a first frame that claims to be full but carries only
// the header), as the device's server version says. A frame word of 0
// outside a message is an acknowledgement the host sent late (a cancel
// acknowledgement, say): it is kept in `late_acknowledgements`.
class tcp_device_framing {
public:
    enum class outcome { served, refused, ended, drop };

    tcp_device_framing(int socket, device_port& device, bool corrected);

    outcome serve_next();
    bool send_notification(notification const& raised);
    static std::string notification_frame(notification const& raised);
    bool send_raw(std::string const& bytes);

    std::vector<std::string> late_acknowledgements;

private:
    struct incoming {
        bool ok = true;
        bool refused = false;
        bool drop = false;
    };

    bool read_exactly(void* into, std::size_t size);
    bool read_frame(std::string& payload, std::size_t& length);
    bool write_all(std::string const& bytes);
    incoming acknowledge(fault const& scripted);
    bool cut(fault const& scripted) const;
    outcome read_request(fault const& scripted, std::size_t length, request& message);
    outcome read_continuations(fault const& scripted, std::string& into, bool acknowledge_last);
    outcome answer(exchange const& current, request const& message);
    outcome send_reply(reply const& answered, std::size_t limit);

    int socket_;
    device_port& device_;
    bool corrected_;
    std::size_t received_ = 0;
};

}  // namespace sim
