#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "sim/request.hpp"

namespace sim {

// The host messages that a fault waits for: any (it applies to the next
// exchanges, whatever they carry), or only those of one kind, and of one id
// when given (a query's or notification's id, a file operation's command).
// A fault aimed at some messages is one that the device carries out itself
// (not on_wire()): it is taken when such a message has arrived, after the
// faults aimed at any.
struct fault_target {
    bool any = true;
    request::kind what = request::kind::operation;
    std::optional<int> id;

    bool matches(request const& message) const;
};

// A misbehaviour of the simulated device for one exchange. The first kinds
// are carried out by the device itself in device_port::answer; the kinds
// for which on_wire() is true are the framing's to carry out, each in its
// own frames (see device_port).
struct fault {
    enum class kind {
        none,
        // The device answers `status` with `data` (mostly none) and does
        // not carry the request out.
        status,
        // The device answers (normally) after `delay`.
        delay,
        // The reply data are cut to their first `bytes` bytes; the frames
        // themselves stay well formed.
        truncated_reply,
        // The reply data are replaced by `data`; the frames stay well formed.
        garbled_reply,
        // --- carried out by the framing ---
        // The device carries the request out but never answers it.
        silence,
        // The device stops the host message with `status` once `bytes` bytes
        // of it have arrived (an error acknowledgement where the framing has
        // one); the request is not carried out.
        refuse,
        // The device drops the link once `bytes` bytes of the host message
        // have arrived; the request is not carried out.
        disconnect_in_request,
        // The device carries the request out and drops the link after
        // `bytes` bytes of the reply data.
        disconnect_in_reply,
        // The device carries the request out and answers with a frame that
        // breaks the framing's rules (which rule is the framing's choice).
        malformed_frame,
    };

    kind what = kind::none;
    int status = 0;
    std::chrono::milliseconds delay{0};
    std::size_t bytes = 0;
    std::string data;
    fault_target aimed_at;

    bool on_wire() const { return what >= kind::silence; }

    // The same fault, waiting for a query, a host notification or a file
    // operation (of any command when none is given).
    fault for_query(int id) const { return aimed(request::kind::query, id); }
    fault for_notification(int id) const { return aimed(request::kind::notification, id); }
    fault for_operation(std::optional<int> command = std::nullopt) const
    {
        return aimed(request::kind::operation, command);
    }

    static fault with_status(int status) { return {kind::status, status, {}, 0, {}, {}}; }
    static fault answer(int status, std::string data)
    {
        return {kind::status, status, {}, 0, std::move(data), {}};
    }
    static fault delayed(std::chrono::milliseconds by) { return {kind::delay, 0, by, 0, {}, {}}; }
    static fault truncated(std::size_t bytes) { return {kind::truncated_reply, 0, {}, bytes, {}, {}}; }
    static fault garbled(std::string data) { return {kind::garbled_reply, 0, {}, 0, std::move(data), {}}; }
    static fault silent() { return {kind::silence, 0, {}, 0, {}, {}}; }
    static fault refused(int status, std::size_t after_bytes)
    {
        return {kind::refuse, status, {}, after_bytes, {}, {}};
    }
    static fault disconnect_in_request(std::size_t after_bytes)
    {
        return {kind::disconnect_in_request, 0, {}, after_bytes, {}, {}};
    }
    static fault disconnect_in_reply(std::size_t after_bytes)
    {
        return {kind::disconnect_in_reply, 0, {}, after_bytes, {}, {}};
    }
    static fault malformed() { return {kind::malformed_frame, 0, {}, 0, {}, {}}; }

private:
    fault aimed(request::kind what, std::optional<int> id) const
    {
        fault f = *this;
        f.aimed_at = fault_target{false, what, id};
        return f;
    }
};

// One exchange as the device sees it: its number (from 1, counting every
// host message that began) and the fault scripted for it.
struct exchange {
    unsigned long number = 0;
    fault scripted;
};

}  // namespace sim
