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
    case event::open_completed:
        tracef("kftp_client", __LINE__, "handle_event", "out stream opened");
        client_.stream_opened(side::output);
        break;
    case event::space_available:
        tracef("kftp_client", __LINE__, "handle_event", "pipe free!");
        break;
    case event::error_occurred:
        tracef("kftp_client", __LINE__, "handle_event",
               "stream out error event received, closing connection");
        client_.observer().kftp_disconnected(&client_);
        tracef("kftp_client", __LINE__, "handle_event", "Error desc: %s",
               client_.streams().error_description(side::output).c_str());
        break;
    default:
        break;
    }
}

void dorvik_stream_delegate::handle_input(event what)
{
    switch (what) {
    case event::open_completed:
        tracef("kftp_client", __LINE__, "handle_event", "in stream opened");
        client_.stream_opened(side::input);
        break;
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
    client_.input().wake();
    client_.observer().kftp_disconnected(&client_);
    tracef("kftp_client", __LINE__, "handle_event", "Error desc: %s",
           client_.streams().error_description(side::input).c_str());
}

// One notification frame, read without holding the input's mutex so that
// nothing waits behind a device that stalls; the whole frame must come
// within the link's wait.
void dorvik_stream_delegate::bytes_available()
{
    auto& input = client_.input();
    if (!input.take_for_notification())
        return;
    bool const whole = input.read_notification(*frame_, std::chrono::milliseconds(client_.waits().wait_ms));
    if (!whole) {
        // The rest of the frame would pass for the next operation's answer:
        // the link is given up before an operation may take the input.
        tracef("kftp_client", __LINE__, "handle_event", "Device to host notification Failed");
        client_.give_up("a notification frame that did not complete");
        input.release_notification();
        return;
    }
    input.release_notification();
    auto const length = frame_->length();
    tracef("kftp_client", __LINE__, "handle_event",
           "Device to host notification has been received, please do something frame len: %d",
           static_cast<int>(kftp_tcpip::word_size + length));
    if (length > 0)
        notification_in(length);
    // A further notification may have come with this one.
    client_.streams().watch_input();
}

void dorvik_stream_delegate::notification_in(std::size_t length)
{
    auto const& frame = *frame_;
    int const id = frame.payload()[0];
    std::string const parameters(reinterpret_cast<char const*>(frame.payload() + 1), length - 1);
    auto const device = client_.device_id();
    client_.engine().notification_received(device, id, parameters);
    if (id == protocol::IDLING)
        client_.engine().idling(device);
}

}  // namespace dorvik
}  // namespace kelvo
