/*
 * Runs one device link. The constructor starts a connection thread that opens the streams and runs
 * their event loop, while start_client blocks the caller on mutex_ and two condition variables
 * until stream_opened reports each side. Link operations run on the caller's thread, hold a
 * listening_lock and drive the codec, whose read and write callbacks reach the input reader and
 * the streams with this object as context. Every codec result passes through settled, which uses
 * the abort_point_ recorded by the read paths either to drain a cancelled response or to give the
 * link up. cancel sets an atomic flag and wakes the reader, and consume_cancel turns a pending
 * cancel into an exception before the next operation.
 */
#include "kelvo/dorvik/kftp_client.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "kelvo/core/disk_space_reply.hpp"
#include "kelvo/core/kftp_operation.hpp"
#include "kelvo/core/start_thread.hpp"
#include "kelvo/core/status_tables.hpp"
#include "kelvo/dorvik/dorvik_stream_delegate.hpp"
#include "kelvo/dorvik/listening_lock.hpp"
#include "kelvo/exceptions.hpp"
#include "kelvo/trace.hpp"
#include "kftp_error.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"

namespace kelvo {
namespace dorvik {
namespace {

using side = tcp_stream_pair::side;
using status = tcp_stream_pair::status;
using clock = std::chrono::steady_clock;
using core::folder_path;
using core::operation_header;

// The most bytes read_line may take for the greeting.
constexpr std::size_t greeting_read = 255;

// True while a stream has not settled. wait_until_open stops waiting once this turns false,
// whether the stream opened or failed.
bool opening(status state)
{
    return state == status::not_open || state == status::opening;
}

}  // namespace

// input_ is built from *streams_ and cancel_, which are declared before it, so both exist by then.
// codec_ gets this as the context its static callbacks cast back.
kftp_client::kftp_client(kftp_client_observer::kftp_client_disconnection_observer& observer,
                         std::unique_ptr<tcp_stream_pair> streams, core::engine_port& engine, timing waits)
    : streams_(std::move(streams)),
      observer_(observer),
      engine_(engine),
      waits_(waits),
      input_(*streams_, cancel_),
      codec_(std::make_unique<kftp_tcpip_controller>(this, &kftp_tcpip_read_ack_cb, &kftp_tcpip_read_frame_cb,
                                                     &kftp_tcpip_write_cb, waits.wait_ms)),
      delegate_(std::make_unique<dorvik_stream_delegate>(*this)),
      discarded_(std::make_unique<kftp_tcpip::message_frame>())
{
    tracef("kftp_client", __LINE__, "kftp_client", "-->");
    tracef("kftp_client", __LINE__, "kftp_client", "wait main start");
    // The thread starts last, after codec_ and delegate_ exist, because its event handler calls
    // delegate_ as soon as the streams report.
    thread_ = core::start_thread([this](std::function<void()> const& ready) { main(ready); });
    tracef("kftp_client", __LINE__, "kftp_client", "<--");
}

kftp_client::~kftp_client()
{
    tracef("kftp_client", __LINE__, "~kftp_client", "-->");
    // The streams are closed and stopped before the join, so that run() on the connection thread
    // can end. Joining from that thread itself would throw std::system_error.
    streams_->close();
    streams_->stop();
    thread_.join();
    codec_.reset();
    tracef("kftp_client", __LINE__, "~kftp_client", "<--");
}

// The connection thread: opens the streams and runs their event loop.
void kftp_client::main(std::function<void()> const& ready)
{
    // The streams report their events from run(), on this thread.
    streams_->open([this](side which, tcp_stream_pair::event what) { delegate_->handle_event(which, what); });
    tracef("kftp_client", __LINE__, "main", "signal started");
    ready();
    // Blocks for the life of the link. Every stream event, including the open completions that
    // wake start_client, is delivered from here.
    streams_->run();
    tracef("kftp_client", __LINE__, "main", "exiting main thread");
}

void kftp_client::start_client()
{
    // mutex_ is held from the state check through the wait, and stream_opened takes it before
    // notifying, so an open completion cannot slip in between the check and the wait.
    std::unique_lock<std::mutex> held(mutex_);
    if (streams_->state(side::input) != status::open) {
        tracef("kftp_client", __LINE__, "start_client", "wait in stream");
        // Input is waited for first, then output, and each wait gets its own full open_wait_ms.
        // With the default 20000, a slow pair can hold the caller for up to 40 s.
        wait_until_open(side::input, input_opened_, held);
    }
    if (streams_->state(side::output) != status::open) {
        tracef("kftp_client", __LINE__, "start_client", "wait out stream");
        wait_until_open(side::output, output_opened_, held);
    }
}

// Waits until the stream has opened or failed; a stream that is not open
// then ends the link.
void kftp_client::wait_until_open(side which, std::condition_variable& opened,
                                  std::unique_lock<std::mutex>& held)
{
    auto const deadline = clock::now() + std::chrono::milliseconds(waits_.open_wait_ms);
    // The predicate is re-checked on every wake, so spurious wakeups are harmless. The wait ends
    // when the stream leaves not_open or opening, or at the deadline.
    opened.wait_until(held, deadline, [&] { return !opening(streams_->state(which)); });
    // A stream still opening at the deadline and one that failed both end here as link_lost.
    if (streams_->state(which) != status::open)
        throw link_lost();
}

// Reads what has come of the greeting, at most 255 bytes and no further
// than its line feed: the bytes after it are the device's first frames.
int kftp_client::read_greeting(std::string& greeting)
{
    // A nonzero result (nothing in time, or a stream error) is returned as is, with nothing read.
    auto result = input_.wait_for_payload(waits_.wait_ms);
    if (result == 0) {
        std::string line;
        result = input_.read_line(line, greeting_read);
        if (result == 0) {
            greeting += line;
            // Line feeds are removed from the whole string, including any text the caller's
            // greeting already held before the append.
            greeting.erase(std::remove(greeting.begin(), greeting.end(), '\n'), greeting.end());
            tracef("kftp_client", __LINE__, "read_greeting", "greeting received: %s", greeting.c_str());
        }
    }
    // Listening is switched on whatever the result, so even a missing greeting leaves idle input
    // read as notifications.
    start_notification_listening();
    return result;
}

void kftp_client::set_device_id(unsigned long long id)
{
    // An atomic, because the connector sets it while the connection thread may read it in
    // notification_in.
    device_id_ = id;
}

unsigned long long kftp_client::device_id() const
{
    return device_id_;
}

void kftp_client::set_ftp_server_version(unsigned char major)
{
    // Major 1 or 0 keeps the original framing; major 2 and above select the corrected one.
    codec_->set_corrected_protocol(major > 1);
}

bool kftp_client::corrected_protocol() const
{
    return codec_->corrected_protocol();
}

void kftp_client::start_notification_listening()
{
    set_notification_listening(true);
}

void kftp_client::set_notification_listening(bool listening)
{
    input_.set_listening(listening);
}

void kftp_client::stream_opened(side which)
{
    // Locking before the notify keeps it from falling between start_client's state check and its
    // wait.
    std::lock_guard<std::mutex> held(mutex_);
    (which == side::input ? input_opened_ : output_opened_).notify_all();
}

// --- payload reads, on the operation's thread ---

// Reads exactly one frame: its word, then its payload (the two status
// bytes when its length is 0). Only the wait for its first byte may be
// cancelled: once a frame has begun, it is read whole.
int kftp_client::read_frame(kftp_tcpip::message_frame& frame, std::chrono::milliseconds first_wait,
                            std::chrono::milliseconds wait, bool cancellable)
{
    std::size_t got = 0;
    // got counts the word's bytes received before the failure. Zero means no frame began, which is
    // the only case settled may drain.
    if (auto const result = input_.read(frame.bytes, kftp_tcpip::word_size, first_wait, cancellable, got))
        return aborted(got == 0 ? abort_point::frame_start : abort_point::inside_frame, result);
    // A length-0 frame still carries two status bytes. A word saying 0 leads to a 2-byte payload
    // read; a word saying 10 leads to a 10-byte one.
    auto const length = frame.length() == 0 ? 2 : frame.length();
    // The payload read is never cancellable, so a cancel can only land between frames.
    return aborted(abort_point::inside_frame, input_.read(frame.payload(), length, wait, false));
}

int kftp_client::read_data(kftp_tcpip::message_frame& frame, int timeout_ms)
{
    auto const wait = kftp_input_reader::codec_wait(timeout_ms);
    // The same converted wait covers the first byte and the rest of the frame. Only the first
    // byte's wait can be cancelled.
    return read_frame(frame, wait, wait, true);
}

int kftp_client::checked(int result) const
{
    // A read that succeeded after a cancel was requested is reported as cancelled, so the codec
    // stops at this acknowledgement.
    return result == 0 && cancel_ ? kftp_tcpip::result_cancelled : result;
}

int kftp_client::aborted(abort_point where, int result)
{
    // Only failures record a point; settled resets it after each exchange.
    if (result != 0)
        abort_point_ = where;
    return result;
}

int kftp_client::kftp_tcpip_read_ack_cb(kftp_tcpip::acknowledgement_frame& ack, void* context, int timeout_ms)
{
    auto& self = *static_cast<kftp_client*>(context);
    auto const wait = kftp_input_reader::codec_wait(timeout_ms);
    // The acknowledgement read is cancellable, and any failure there is marked acknowledgement,
    // which settled never drains.
    return self.aborted(abort_point::acknowledgement,
                        self.checked(self.input_.read(ack.bytes, sizeof ack.bytes, wait, true)));
}

int kftp_client::kftp_tcpip_read_frame_cb(kftp_tcpip::message_frame& frame, void* context, int timeout_ms)
{
    return static_cast<kftp_client*>(context)->read_data(frame, timeout_ms);
}

// Bytes that went out are sent, whatever cancel came meanwhile: the cancel
// is seen at the next read, where the codec acknowledges it to the device.
int kftp_client::kftp_tcpip_write_cb(char* bytes, std::size_t length, void* context, int timeout_ms)
{
    auto& self = *static_cast<kftp_client*>(context);
    // A failed write is not recorded as an abort point; its stream error code goes back to the
    // codec.
    if (!self.streams_->write(bytes, length, timeout_ms)) {
        tracef("kftp_client", __LINE__, "kftp_tcpip_write_cb", "Write error desc: %s",
               self.streams_->error_description(side::output).c_str());
        return self.streams_->error_code(side::output);
    }
    return 0;
}

// --- abandoned exchanges ---

// The codec's result, once the link is in step with the device again: an
// exchange abandoned at the start of a response frame has that response
// read to its end and dropped; any other abandoned exchange leaves bytes
// the link cannot place, and the link is given up.
int kftp_client::settled(int result)
{
    // abort_point_ is reset for the next exchange whatever happens below.
    auto const where = std::exchange(abort_point_, abort_point::none);
    // Only cancelled and timed-out results mean the host abandoned the exchange. Success and
    // device errors pass through untouched.
    if (result != kftp_tcpip::result_cancelled && result != kftp_tcpip::result_timed_out)
        return result;
    // A cancel at frame_start gets drained. A timeout at frame_start, a failed drain, and any
    // abort inside a frame or acknowledgement all end in give_up.
    if (where == abort_point::frame_start && result == kftp_tcpip::result_cancelled && discard_response())
        return result;
    // The link is dropped, but the result is still returned, so the caller still reports the
    // cancel or timeout.
    give_up(where == abort_point::frame_start ? "no end of the abandoned response"
                                              : "an exchange abandoned in its middle");
    return result;
}

// Reads the next frame of the abandoned response and drops it. A full
// frame waits for an acknowledgement: the device is told of the cancel
// instead, which ends its response. False when no frame began within the
// quiet period or it did not complete.
bool kftp_client::discard_response()
{
    // A frame of its own, so the codec's buffers are left untouched.
    auto& frame = *discarded_;
    frame.clear();
    // The first byte may take quiet_ms (500 by default) and the rest wait_ms. The read is not
    // cancellable, so a repeated cancel cannot cut the drain short.
    if (read_frame(frame, std::chrono::milliseconds(waits_.quiet_ms), std::chrono::milliseconds(waits_.wait_ms),
                   false) != 0) {
        // read_frame has just recorded a point. It is cleared because settled already took its
        // value and gives up on false.
        abort_point_ = abort_point::none;
        return false;
    }
    tracef("kftp_client", __LINE__, "discard_response", "dropped %d bytes of a cancelled response",
           static_cast<int>(kftp_tcpip::word_size + frame.length()));
    // A frame shorter than full_payload ends the response, so the link is back in step with the
    // device.
    if (frame.length() != kftp_tcpip::full_payload)
        return true;
    unsigned char cancel_ack[4] = {0, 0, 0, 0};
    // Stands in for the acknowledgement the device waits for. put_u16 fills bytes 2 and 3 with
    // result_timed_out; bytes 0 and 1 stay zero.
    kftp_tcpip::put_u16(cancel_ack + 2, kftp_tcpip::result_timed_out);
    // False when this write fails, which makes settled give the link up.
    return streams_->write(cancel_ack, sizeof cancel_ack, waits_.wait_ms);
}

void kftp_client::give_up(char const* reason)
{
    tracef("kftp_client", __LINE__, "give_up", "Link out of step with the device (%s), closing connection", reason);
    // Reached from settled on the operation's thread and from the stream delegate on the
    // connection thread.
    streams_->drop();
}

// --- link operations ---

bool kftp_client::type(std::string& out) const
{
    out = "TCP";
    return true;
}

bool kftp_client::name(std::string& out) const
{
    out = "Dorvik";
    return true;
}

void kftp_client::consume_cancel()
{
    // exchange clears the flag, so a cancel made between operations fails exactly one following
    // operation; the one after it proceeds.
    if (cancel_.exchange(false))
        throw bad_response("cancelled!");
}

void kftp_client::receive_file(int command, std::string const& device_path, std::string const& path,
                               std::ostream& out)
{
    auto header = operation_header(command, device_path);
    // settled runs before the error check, so the link is drained or dropped before any exception
    // leaves.
    if (auto const result = settled(codec_->read(header, out)))
        check_generic_error(result, path);
}

void kftp_client::send_file(int command, std::string const& device_path, std::string const& path,
                            std::istream& in)
{
    auto header = operation_header(command, device_path);
    if (auto const result = settled(codec_->write(header, in)))
        check_generic_error(result, path);
}

bool kftp_client::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    // The pending cancel is taken before the listening lock, so it throws without touching the
    // listening flag.
    consume_cancel();
    listening_lock listening(*this);
    tracef("kftp_client", __LINE__, "fetch", "fetch from: %s", path.c_str());
    std::stringstream listing;
    auto header = operation_header(protocol::PbKFtpOperation::GET, folder_path(path));
    if (auto const result = settled(codec_->read(header, listing))) {
        // If check_generic_error returns without throwing, fetch still reports true with out
        // unchanged.
        check_generic_error(result, path);
        return true;
    }
    protocol::PbKFtpDirectory directory;
    if (!directory.ParseFromIstream(&listing))
        throw invalid_parameter();
    for (auto const& listed : directory.entries()) {
        auto const& name = listed.name();
        // A name ending in '/' is a folder with the slash stripped: "photos/" becomes directory
        // "photos", while "a.txt" and an empty name stay files.
        bool const folder = !name.empty() && name.back() == '/';
        out.insert(kelvo::entry(folder ? kelvo::entry::directory : kelvo::entry::file,
                                folder ? name.substr(0, name.size() - 1) : name, listed.size()));
    }
    return true;
}

bool kftp_client::create(std::string& path)
{
    consume_cancel();
    listening_lock listening(*this);
    tracef("kftp_client", __LINE__, "create", "create to: %s", path.c_str());
    std::stringstream nothing;
    auto header = operation_header(protocol::PbKFtpOperation::PUT, folder_path(path));
    auto const result = settled(codec_->write(header, nothing));
    // The device's DISK_FULL maps to disk_full ahead of the generic check.
    if (result == protocol::DISK_FULL)
        throw disk_full();
    if (result != 0)
        check_generic_error(result, path);
    return true;
}

void kftp_client::read(std::string& path, std::ostream& out)
{
    consume_cancel();
    listening_lock listening(*this);
    tracef("kftp_client", __LINE__, "read", "read from: %s", path.c_str());
    receive_file(protocol::PbKFtpOperation::GET, path, path, out);
}

void kftp_client::write(std::string& path, std::istream& in)
{
    consume_cancel();
    listening_lock listening(*this);
    tracef("kftp_client", __LINE__, "write", "write to: %s", path.c_str());
    send_file(protocol::PbKFtpOperation::PUT, path, path, in);
}

void kftp_client::merge(std::string& path, std::istream& in)
{
    consume_cancel();
    listening_lock listening(*this);
    tracef("kftp_client", __LINE__, "merge", "merge to: %s", path.c_str());
    send_file(protocol::PbKFtpOperation::MERGE, path, path, in);
}

bool kftp_client::remove(std::string& path)
{
    consume_cancel();
    listening_lock listening(*this);
    tracef("kftp_client", __LINE__, "remove", "remove from: %s", path.c_str());
    std::stringstream dropped;
    // REMOVE's response body is read into a local stream and dropped.
    receive_file(protocol::PbKFtpOperation::REMOVE, path, path, dropped);
    return true;
}

kelvo::disk_space kftp_client::disk_free() const
{
    // The operation changes only the listening flag and the codec's buffers.
    auto& self = const_cast<kftp_client&>(*this);
    // The const_cast self lets the lock and settled, which are non-const, run here.
    listening_lock listening(self);
    std::stringstream params;
    std::stringstream answer;
    if (auto const result = self.settled(codec_->query(protocol::GET_DISK_SPACE, params, answer))) {
        check_generic_error(result, "GET_DISK_SPACE");
        // If the generic check does not throw, a failed query still ends in invalid_function.
        throw invalid_function();
    }
    protocol::PbKFtpDiskSpaceResult space;
    if (!space.ParseFromIstream(&answer))
        throw bad_response("Failed to parse disk space information.");
    return core::disk_space_of(space);
}

void kftp_client::cancel()
{
    // Only the first cancel wakes the reader; further calls while the flag is set return at once.
    if (cancel_.exchange(true))
        return;
    // Lets a cancellable wait in the reader see the flag without running out its time.
    input_.wake();
}

void kftp_client::revoke()
{
    // Clears a pending cancel without throwing, unlike consume_cancel.
    cancel_ = false;
}

int kftp_client::query(int id, std::stringstream& params, std::stringstream& result)
{
    listening_lock listening(*this);
    // Codec results are returned rather than thrown, after settled has put the link in step or
    // dropped it.
    return settled(codec_->query(id, params, result));
}

int kftp_client::advertise(int id, std::stringstream& params)
{
    listening_lock listening(*this);
    return settled(codec_->advertise(id, params));
}

int kftp_client::request(std::stringstream& header, std::stringstream& out, std::stringstream& in, bool read)
{
    listening_lock listening(*this);
    // read chooses the direction: out receives the response, in supplies the request body.
    return settled(read ? codec_->read(header, out) : codec_->write(header, in));
}

int kftp_client::disconnect()
{
    // false converts to 0.
    return false;
}

void kftp_client::close()
{
}

}  // namespace dorvik
}  // namespace kelvo
