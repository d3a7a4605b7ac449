#include "kelvo/dorvik/dorvik_stream_delegate.hpp"

#include <chrono>

#include "kelvo/dorvik/kftp_client.hpp"
#include "kelvo/trace.hpp"
#include "kftp_notification.pb.h"

namespace kelvo {
namespace dorvik {
namespace {

using side = tcp_stream_pair::side;
using event = tcp_stream_pair::event;

}  // namespace

dorvik_stream_delegate::dorvik_stream_delegate(kftp_client& client)
    : client_(client), frame_(std::make_unique<kftp_tcpip::message_frame>())
{
}

dorvik_stream_delegate::~dorvik_stream_delegate() = default;

void dorvik_stream_delegate::handle_event(side which, event what)
{
    tracef("kftp_client", __LINE__, "handle_event", "event code: %i", static_cast<int>(what));
    if (which == side::output)
        handle_output(what);
    else
        handle_input(what);
}

void dorvik_stream_delegate::handle_output(event what)
{
    switch (what) {
    case event::open_completed: {
        tracef("kftp_client", __LINE__, "handle_event", "out stream opened");
        std::lock_guard<std::mutex> held(client_.mutex_);
        client_.output_opened_.notify_all();
        break;
    }
    case event::space_available:
        tracef("kftp_client", __LINE__, "handle_event", "pipe free!");
        break;
    case event::error_occurred:
        tracef("kftp_client", __LINE__, "handle_event",
               "stream out error event received, closing connection");
        client_.observer_.kftp_disconnected(&client_);
        tracef("kftp_client", __LINE__, "handle_event", "Error desc: %s",
               client_.streams_->error_description(side::output).c_str());
        break;
    default:
        break;
    }
}

void dorvik_stream_delegate::handle_input(event what)
{
    switch (what) {
    case event::open_completed: {
        tracef("kftp_client", __LINE__, "handle_event", "in stream opened");
        std::lock_guard<std::mutex> held(client_.mutex_);
        client_.input_opened_.notify_all();
        break;
    }
    case event::bytes_available:
        bytes_available();
        break;
    case event::error_occurred:
        input_failed("stream in error event received, closing connection");
        break;
    case event::end_encountered:
        // The device closed the connection: nothing more can come, so a
        // waiting operation must not sit out its time-out.
        input_failed("stream in end encountered, closing connection");
        break;
    default:
        break;
    }
}

void dorvik_stream_delegate::input_failed(char const* message)
{
    tracef("kftp_client", __LINE__, "handle_event", "%s", message);
    {
        std::lock_guard<std::mutex> held(client_.mutex_);
        client_.payload_.notify_all();
    }
    client_.observer_.kftp_disconnected(&client_);
    tracef("kftp_client", __LINE__, "handle_event", "Error desc: %s",
           client_.streams_->error_description(side::input).c_str());
}

void dorvik_stream_delegate::bytes_available()
{
    {
        std::lock_guard<std::mutex> held(client_.mutex_);
        // An operation (or the greeting read) owns the input; input that a
        // reader took already leaves nothing to report but a watch to renew.
        bool const waiting = client_.streams_->has_bytes_available();
        if (!client_.notification_listening_ || !waiting) {
            client_.payload_.notify_all();
            if (!waiting)
                client_.streams_->watch_input();
            return;
        }
        client_.notification_reading_ = true;
    }
    bool const whole = read_notification();
    {
        std::lock_guard<std::mutex> held(client_.mutex_);
        client_.notification_reading_ = false;
        client_.payload_.notify_all();
    }
    if (!whole) {
        // The rest of the frame would pass for the next operation's answer.
        tracef("kftp_client", __LINE__, "handle_event", "Device to host notification Failed");
        client_.give_up("a notification frame that did not complete");
        return;
    }
    auto const length = frame_->length();
    tracef("kftp_client", __LINE__, "handle_event",
           "Device to host notification has been received, please do something frame len: %d",
           static_cast<int>(kftp_tcpip::word_size + length));
    if (length > 0)
        notification_in(length);
    // A further notification may have come with this one.
    client_.streams_->watch_input();
}

// One notification frame, read without the link's mutex so that nothing
// waits behind a device that stalls; the whole frame must come within the
// link's wait.
bool dorvik_stream_delegate::read_notification()
{
    auto& frame = *frame_;
    frame.clear();
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(client_.waits_.wait_ms);
    return read_exactly(frame.bytes, kftp_tcpip::word_size, deadline) &&
           read_exactly(frame.payload(), frame.length(), deadline);
}

bool dorvik_stream_delegate::read_exactly(unsigned char* into, std::size_t size,
                                          std::chrono::steady_clock::time_point deadline)
{
    for (std::size_t got = 0; got < size;) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        auto const count = client_.streams_->read(into + got, size - got, static_cast<int>(left.count()));
        if (count <= 0)
            return false;
        got += static_cast<std::size_t>(count);
    }
    return true;
}

void dorvik_stream_delegate::notification_in(std::size_t length)
{
    auto const& frame = *frame_;
    int const id = frame.payload()[0];
    std::string const parameters(reinterpret_cast<char const*>(frame.payload() + 1), length - 1);
    auto const device = client_.device_id();
    client_.engine_.notification_received(device, id, parameters);
    if (id == protocol::IDLING)
        client_.engine_.idling(device);
}

}  // namespace dorvik
}  // namespace kelvo
