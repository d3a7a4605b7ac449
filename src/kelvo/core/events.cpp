/*
 * Holds the bodies of the event threads the engine starts, each delivering one listener callback
 * for one session. deliver() brackets every callback with the attachment's begin_call and end_call
 * and traces what it throws. Most bodies then report completion, so the engine can join and delete
 * their thread. initial_link_adopted instead stays until the device goes, then drops its session
 * share. Notification bodies first wait for the session's adoption.
 */
#include "kelvo/core/events.hpp"

#include <chrono>
#include <exception>
#include <thread>

#include "kelvo/battery_status.hpp"
#include "kelvo/core/attachment.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"
#include "kelvo/listener.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace core {

namespace {

char const source[] = "src/kelvo/core/events";

// Makes one callback unless the listener has been detached. A callback that
// throws must not end the process (the thread would end with an exception).
template <class Callback>
void deliver(attachment& to, char const* function, Callback callback)
{
    // False once the listener is detached: the callback is skipped, and end_call() is skipped with
    // it, so calls stay paired.
    if (!to.begin_call())
        return;
    try {
        callback(to.listener());
    } catch (std::exception const& failure) {
        // After a trace the thread goes on to end_call() and its report as if the callback had
        // returned.
        tracef(source, __LINE__, function, "listener callback failed: %s", failure.what());
    } catch (...) {
        tracef(source, __LINE__, function, "listener callback failed");
    }
    to.end_call();
}

void pause(kelvo::millis delay)
{
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

void report_completion(attachment& to, std::shared_ptr<session> const& s)
{
    // The thread's own id lets the engine join exactly this thread, and the share lets it check
    // that the session is still the one in its tables.
    engine::completed(std::this_thread::get_id(), to, s);
}

}  // namespace

void initial_link_adopted(attachment& to, std::shared_ptr<session>& s, kelvo::millis delay)
{
    char const function[] = "void kelvo::core::initial_link_adopted(kelvo::listener *, kelvo::core::session *, kelvo::millis)";
    pause(delay);
    deliver(to, function, [&](kelvo::listener& l) { l.established(*s); });
    // adopt() comes after this listener's established(), which releases the notification threads
    // waiting in wait_for_adoption(); wait() then holds this thread until the device goes.
    s->adopt();
    s->wait();
    deliver(to, function, [&](kelvo::listener& l) { l.disconnected(*s); });
    tracef(source, __LINE__, function, "disposing session");
    // `s` is the starting lambda's own share, so this reset lets the session be deleted once the
    // engine and other threads let go; no completion is reported here.
    s.reset();
}

void spare_link_adopted(attachment& to, std::shared_ptr<session>& s, kelvo::millis delay)
{
    pause(delay);
    deliver(to, "void kelvo::core::spare_link_adopted(kelvo::listener *, kelvo::core::session *, kelvo::millis)",
            [&](kelvo::listener& l) { l.established(*s); });
    report_completion(to, s);
}

void spare_link_lost(attachment& to, std::shared_ptr<session>& s)
{
    deliver(to, "void kelvo::core::spare_link_lost(kelvo::listener *, kelvo::core::session *)",
            [&](kelvo::listener& l) { l.disconnected(*s); });
    report_completion(to, s);
}

void active_link_changed(attachment& to, std::shared_ptr<session>& s)
{
    deliver(to, "void kelvo::core::active_link_changed(kelvo::listener *, kelvo::core::session *)",
            [&](kelvo::listener& l) { l.rerouted(*s); });
    report_completion(to, s);
}

void invoke_idling(attachment& to, std::shared_ptr<session>& s)
{
    s->wait_for_adoption();
    deliver(to, "void kelvo::core::invoke_idling(kelvo::listener *, kelvo::core::session *)",
            [&](kelvo::listener& l) { l.idling(*s); });
    report_completion(to, s);
}

void invoke_battery_status_change(attachment& to, std::shared_ptr<session>& s, int percent,
                                  std::optional<bool> charging)
{
    s->wait_for_adoption();
    // Charging is shown only when the driver reported it: percent 80 without it gives
    // battery_status(80).
    kelvo::battery_status const status =
        charging ? kelvo::battery_status(percent, *charging) : kelvo::battery_status(percent);
    deliver(to,
            "void kelvo::core::invoke_battery_status_change(kelvo::listener *, kelvo::core::session *, int, const "
            "bool *)",
            [&](kelvo::listener& l) { l.battery_status(*s, status); });
    report_completion(to, s);
}

void invoke_notification_received(attachment& to, std::shared_ptr<session>& s, int id, std::string const& data)
{
    s->wait_for_adoption();
    deliver(to,
            "void kelvo::core::invoke_notification_received(kelvo::listener *, kelvo::core::session *, int, const "
            "std::string &)",
            [&](kelvo::listener& l) { l.notification_received(*s, id, data); });
    report_completion(to, s);
}

void invoke_sync_required(attachment& to, std::shared_ptr<session>& s)
{
    s->wait_for_adoption();
    deliver(to, "void kelvo::core::invoke_sync_required(kelvo::listener *, kelvo::core::session *)",
            [&](kelvo::listener& l) { l.sync_required(*s); });
    report_completion(to, s);
}

}  // namespace core
}  // namespace kelvo
