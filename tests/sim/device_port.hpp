#pragma once
#include <string>

#include "sim/fault.hpp"
#include "sim/notification.hpp"
#include "sim/reply.hpp"
#include "sim/request.hpp"

namespace sim {

// The seam between the simulated training computer and a transport's
// framing: the device side of USB HID reports, of CDC-ACM frames or of TCP
// frames sits on top of it and knows nothing of kftp messages, files or
// queries. Every call is thread-safe; a framing normally makes them on its
// own thread.
//
// One exchange, as the framing runs it:
//  1. The first frame of a host message arrives: call begin_exchange(). It
//     takes the fault scripted for this exchange. When `scripted.on_wire()`
//     the framing carries it out in its own frames: `refuse` and
//     `disconnect_in_request` while the message is still arriving (answer()
//     is then never called and the request is not recorded); `silence`,
//     `disconnect_in_reply` and `malformed_frame` after step 2.
//  2. The whole message has arrived: cut it into a `request` and call
//     answer() with the exchange. The device records the request, applies
//     the faults of its own (status, delay, truncated or garbled data),
//     carries the request out and returns the reply. A delay blocks the
//     call; interrupt() ends it early.
//  3. Frame the reply (the status, and the data when the status is 0), then
//     send the notifications of `reply.then`.
//
// Notifications that the device raises by itself (a test calls one of the
// device's notify functions) go to the sink that the framing installs. The
// sink runs on the thread that raised the notification, never under the
// device's lock; it must not install another sink itself.
class device_port {
public:
    virtual ~device_port() = default;

    virtual exchange begin_exchange() = 0;
    virtual reply answer(exchange const& current, request const& message) = 0;

    // Installs the sink (an empty function removes it). Waits until no call
    // of the previous sink is running, so that a framing may remove its
    // sink and then be destroyed.
    virtual void set_notification_sink(notification_sink sink) = 0;

    // The device id text ("deviceID" of "/DEVICE.BPB"; empty when the
    // record or the field is missing), for framings that greet the host.
    virtual std::string device_id() const = 0;

    // Ends every running delay at once; answers that follow are not
    // delayed. For a framing that is shutting down.
    virtual void interrupt() = 0;
};

}  // namespace sim
