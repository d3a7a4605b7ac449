// What sessions and links parse from a device's replies, over either kind
// of link. The first byte picks the link (bit 7: network, else USB) and the
// operation; the rest is the device's reply data, answered to every request
// and query, or its raw notification bytes. Every operation must end with
// a result or an exception of the library.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "kelvo/core/engine_port.hpp"
#include "kelvo/core/session.hpp"
#include "kelvo/dorvik/kftp_client.hpp"
#include "kelvo/dorvik/kftp_tcpip_frames.hpp"
#include "kelvo/usb/usb_connection_base.hpp"
#include "kftp_notification.pb.h"
#include "kftp_response.pb.h"
#include <google/protobuf/stubs/logging.h>

namespace {

using kelvo::dorvik::tcp_stream_pair;

// The reply data as the device frames them over TCP: full frames while
// more follows, then a shorter last one, or a status frame of 0.
std::string framed(std::string const& data)
{
    std::string frames;
    auto const word = [&](std::size_t length) {
        frames += static_cast<char>((length << 2) & 0xFF);
        frames += static_cast<char>((length << 2) >> 8);
    };
    std::size_t sent = 0;
    for (;;) {
        auto const count = std::min(kftp_tcpip::full_payload, data.size() - sent);
        if (count == 0) {
            word(0);
            frames += std::string(2, '\0');
            return frames;
        }
        word(count);
        frames += data.substr(sent, count);
        sent += count;
        if (count < kftp_tcpip::full_payload)
            return frames;
    }
}

// A device over TCP held in memory: each request (every write but an
// acknowledgement) is answered with the reply; notification bytes are
// handed to the link's event handler on the fuzzing thread. All the reply's
// bytes are there at once, so the link never needs to wait for one.
class memory_stream_pair : public tcp_stream_pair {
public:
    // A fresh connection whose device answers with `reply`.
    void answer_with(std::string const& reply)
    {
        reply_ = framed(reply);
        input_.clear();
        taken_ = 0;
        state_ = status::open;
    }

    void open(event_handler handler) override { handler_ = std::move(handler); }
    void run() override
    {
        std::unique_lock<std::mutex> held(mutex_);
        stopped_.wait(held, [this] { return stopping_; });
    }
    void stop() override
    {
        std::lock_guard<std::mutex> held(mutex_);
        stopping_ = true;
        stopped_.notify_all();
    }
    void close() override { state_ = status::closed; }
    void drop() override { state_ = status::error; }
    status state(side) const override { return state_; }
    bool has_bytes_available() const override { return state_ == status::open && taken_ < input_.size(); }
    long read(void* into, std::size_t size, int) override
    {
        if (state_ != status::open)
            return -1;
        auto const count = std::min(size, input_.size() - taken_);
        input_.copy(static_cast<char*>(into), count, taken_);
        taken_ += count;
        return static_cast<long>(count);
    }
    bool write(void const*, std::size_t size, int) override
    {
        if (state_ != status::open)
            return false;
        if (size != sizeof(kftp_tcpip::acknowledgement_frame))
            input_ += reply_;
        return true;
    }
    void watch_input() override { watched_ = true; }
    int error_code(side) const override { return state_ == status::open ? 0 : error_base + 103; }
    std::string error_description(side) const override { return "memory"; }

    // Raw bytes from the device, read by the link as notifications.
    void notify(std::string const& bytes)
    {
        input_ += bytes;
        while (watched_ && has_bytes_available()) {
            watched_ = false;
            handler_(side::input, event::bytes_available);
        }
    }

private:
    std::string reply_;
    event_handler handler_;
    std::string input_;
    std::size_t taken_ = 0;
    status state_ = status::open;
    bool watched_ = false;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

// The notification parameters that the library's users read.
void parse_parameters(int id, std::string const& parameters)
{
    if (id == protocol::BATTERY_STATUS) {
        protocol::PbKFtpBatteryStatusResult battery;
        battery.ParseFromString(parameters);
    } else if (id == protocol::FILESYSTEM_MODIFIED) {
        protocol::PbKFtpFilesystemModifiedParams modified;
        modified.ParseFromString(parameters);
    }
}

// Parses every notification that a link posts and drops everything else.
struct parsing_engine : kelvo::core::engine_port {
    void publish(unsigned long long, kelvo::core::connection*, kelvo::millis) override {}
    void withdraw(unsigned long long, kelvo::core::connection*) override {}
    void notification_received(unsigned long long, int id, std::string const& parameters) override
    {
        parse_parameters(id, parameters);
    }
    void idling(unsigned long long) override {}
    void battery_status_change(unsigned long long, int) override {}
    void battery_status_change(unsigned long long, int, bool) override {}
    void sync_required(unsigned long long) override {}
    bool suspend_drivers(std::mutex&, std::condition_variable&) override { return false; }
    void resume_drivers(std::mutex&, std::condition_variable&) override {}
};

struct quiet_observer : kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer {
    void kftp_disconnected(kelvo::dorvik::kftp_client*) override {}
};

// A USB link whose device answers every request and query with the reply.
class replying_usb_link : public kelvo::usb::usb_connection_base {
public:
    explicit replying_usb_link(kelvo::core::engine_port& engine) : usb_connection_base("0012ABCD", engine) {}

    void answer_with(std::string const& reply) { reply_ = reply; }

    bool type(std::string& out) const override { return (out = "HID", true); }
    bool name(std::string& out) const override { return (out.clear(), true); }
    void cancel() override {}
    void revoke() override {}
    int query(int, std::stringstream&, std::stringstream& result) override { return answer(result); }
    int advertise(int, std::stringstream&) override { return 0; }
    int disconnect() override { return 0; }
    void close() override {}
    int read2(std::stringstream&, std::ostream& reply) override { return answer(reply); }
    int write2(std::stringstream&, std::istream&) override { return 0; }

private:
    int answer(std::ostream& out)
    {
        out << reply_;
        return 0;
    }

    std::string reply_;
};

// One session operation on the reply.
void operate(kelvo::core::session& session, unsigned which)
{
    kelvo::session& api = session;
    unsigned char const nonce[16] = {};
    kelvo::entries entries;
    switch (which) {
    case 0: api.fetch("/U/0/", entries); break;
    case 1: api.disk_free(); break;
    case 2: api.cleanup_disk(1); break;
    case 3: api.info(); break;
    case 4: api.users(); break;
    case 5: api.master_id(0); break;
    case 6: api.current_user(); break;
    case 7: api.user_time(); break;
    case 8: api.system_time(); break;
    case 9: api.timestamp(); break;
    case 10: api.battery_status(); break;
    case 11: api.inactivity_status(); break;
    default: api.generate_challenge_token(1, nonce); break;
    }
}

constexpr unsigned operations = 13;

template <class Call>
void guarded(Call call)
{
    // Every exception of the library is a standard one too.
    try {
        call();
    } catch (std::exception const&) {
    }
}

kelvo::core::resend_limit no_resends()
{
    kelvo::core::resend_limit limit;
    limit.tries = 2;
    limit.pause = std::chrono::milliseconds(0);
    limit.sleep = [](std::chrono::milliseconds) {};
    return limit;
}

// The two links, each the only link of its own session, made once and
// used by every input: only the device's reply changes. The network link's
// waits are 0, so a reply that ends early times out at once.
struct links {
    static constexpr unsigned long long device_id = 0x12ABCD;

    links()
    {
        usb.resends(no_resends());
        kelvo::dorvik::kftp_client::timing waits;
        waits.wait_ms = 0;
        waits.quiet_ms = 0;
        auto streams = std::make_unique<memory_stream_pair>();
        device = streams.get();
        network = std::make_unique<kelvo::dorvik::kftp_client>(observer, std::move(streams), engine, waits);
        network->set_device_id(device_id);
        for (auto* session : {&usb_session, &network_session})
            session->resends(no_resends());
        usb_session.add(&usb, true);
        network_session.add(network.get(), true);
    }

    parsing_engine engine;
    quiet_observer observer;
    replying_usb_link usb{engine};
    memory_stream_pair* device = nullptr;
    std::unique_ptr<kelvo::dorvik::kftp_client> network;
    kelvo::core::session usb_session{device_id};
    kelvo::core::session network_session{device_id};
};

// Made on first use and kept to the end of the process (the network link's
// thread is never joined at exit).
links& the_links()
{
    static links* const made = new links;
    return *made;
}

void over_usb(unsigned which, std::string const& payload)
{
    links& rig = the_links();
    if (which == operations) {
        if (!payload.empty())
            rig.usb.notification_in(static_cast<unsigned char>(payload[0]), payload.substr(1));
        return;
    }
    rig.usb.answer_with(payload);
    guarded([&] { operate(rig.usb_session, which); });
}

void over_network(unsigned which, std::string const& payload)
{
    links& rig = the_links();
    if (which == operations) {
        rig.device->answer_with(std::string());
        rig.network->start_notification_listening();
        rig.device->notify(payload);
        rig.network->set_notification_listening(false);
        return;
    }
    rig.device->answer_with(payload);
    guarded([&] { operate(rig.network_session, which); });
}

}  // namespace

// Replies that do not parse are the point here: protobuf need not say so.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string const payload(reinterpret_cast<char const*>(data + 1), size - 1);
    unsigned const which = (data[0] & 0x7F) % (operations + 1);
    if ((data[0] & 0x80) != 0)
        over_network(which, payload);
    else
        over_usb(which, payload);
    return 0;
}
