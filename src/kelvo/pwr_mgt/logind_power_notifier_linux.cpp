/*
 * Watches logind's PrepareForSleep signal on the system bus and turns it into power messages for
 * the driver's handler, while a delay inhibitor makes sleep wait for the driver. run() opens the
 * bus, subscribes to the signal, takes the inhibitor and calls ready. It then loops in follow(),
 * alternating dispatch() with a poll on the bus descriptor and on the eventfd wake_. stop() sets
 * stopping_ and writes to wake_, which ends that poll. While follow() runs, bus_ and on_message_
 * point at run()'s own bus and handler, so the static signal callback can reach them. Any failure
 * to reach logind falls back to wait_for_stop(), after ready has still been called.
 */
#include "kelvo/pwr_mgt/logind_power_notifier_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kelvo/pwr_mgt/power_message.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace pwr_mgt {
namespace {

char const source[] = "src/kelvo/pwr_mgt/logind_power_notifier_linux";
char const login1[] = "org.freedesktop.login1";
char const login1_path[] = "/org/freedesktop/login1";
char const login1_manager[] = "org.freedesktop.login1.Manager";

// The poll time-out for sd-bus's own deadline: -1 for none.
int poll_timeout(sd_bus* bus)
{
    std::uint64_t usec = 0;
    // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC deadline in microseconds, with
    // UINT64_MAX meaning none; a failed query is treated as no deadline as well.
    if (sd_bus_get_timeout(bus, &usec) < 0 || usec == UINT64_MAX)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t const now_usec = std::uint64_t(now.tv_sec) * 1000000u + std::uint64_t(now.tv_nsec) / 1000u;
    if (usec <= now_usec)
        return 0;
    // Rounds up so the poll does not wake just before the deadline: 500,400 µs left gives (500400
    // + 999) / 1000 = 501 ms. Anything above a minute is capped at 60000 ms.
    std::uint64_t const ms = (usec - now_usec + 999) / 1000;
    return ms > 60000 ? 60000 : int(ms);
}

}  // namespace

std::unique_ptr<power_notifier> platform_power_notifier()
{
    return std::make_unique<logind_power_notifier_linux>();
}

logind_power_notifier_linux::logind_power_notifier_linux() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

logind_power_notifier_linux::~logind_power_notifier_linux()
{
    if (wake_ >= 0)
        ::close(wake_);
}

void logind_power_notifier_linux::run(handler const& on_message, std::function<void()> const& ready)
{
    // Clears what an earlier stop() left behind, so a notifier can run again after being stopped
    // instead of returning at once.
    stopping_ = false;
    drain_wake();
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result < 0) {
        trace_unavailable("no system bus", result);
    } else {
        result = sd_bus_match_signal(bus, &slot, login1, login1_path, login1_manager, "PrepareForSleep",
                                     &logind_power_notifier_linux::prepare_for_sleep, this);
        if (result < 0)
            trace_unavailable("PrepareForSleep not watched", result);
    }
    // Either failure leaves result negative. ready is still called, as power_notifier::run
    // requires, and the thread then only waits for stop().
    if (result < 0) {
        ready();
        wait_for_stop();
    } else {
        bus_ = bus;
        // Both are set before ready and cleared after the loop, because prepare_for_sleep runs
        // only from dispatch() inside follow(), and the handler reference is valid only during
        // run().
        on_message_ = &on_message;
        take_inhibitor(bus);
        ready();
        follow(bus);
        release_inhibitor();
        on_message_ = nullptr;
        bus_ = nullptr;
    }
    // Both unref calls accept null, which covers the paths where the bus or the slot was never
    // created.
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
}

void logind_power_notifier_linux::stop()
{
    // stopping_ is set before the write, so the loop sees it as soon as the eventfd wakes poll in
    // follow() or wait_for_stop().
    stopping_ = true;
    std::uint64_t const one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) < 0) {
        // The counter is full, which wakes the loop just as well.
    }
}

void logind_power_notifier_linux::allow_power_change()
{
    release_inhibitor();
}

int logind_power_notifier_linux::prepare_for_sleep(sd_bus_message* message, void* context, sd_bus_error*)
{
    auto& self = *static_cast<logind_power_notifier_linux*>(context);
    int going_to_sleep = 0;
    // A signal whose argument does not read, or one arriving outside follow(), is ignored.
    if (sd_bus_message_read(message, "b", &going_to_sleep) < 0 || !self.on_message_)
        return 0;
    // On sleep the inhibitor stays held until the driver calls allow_power_change(); on wake it is
    // taken again before the handler runs, so the next sleep is delayed too.
    if (going_to_sleep) {
        (*self.on_message_)(power_message::system_will_sleep);
    } else {
        self.take_inhibitor(self.bus_);
        (*self.on_message_)(power_message::system_has_powered_on);
    }
    return 0;
}

void logind_power_notifier_linux::follow(sd_bus* bus)
{
    while (!stopping_) {
        // Dispatching first handles messages sd-bus has already queued, which a poll on its
        // descriptor would not report.
        if (!dispatch(bus)) {
            wait_for_stop();
            return;
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0}, {wake_, POLLIN, 0}};
        // EINTR just repeats the loop; after stop() the loop ends at the stopping_ check.
        if (poll(fds, 2, poll_timeout(bus)) < 0 && errno != EINTR) {
            trace_unavailable("poll failed", -errno);
            wait_for_stop();
            return;
        }
    }
}

// Handles everything sd-bus has read; false when the bus connection broke.
bool logind_power_notifier_linux::dispatch(sd_bus* bus)
{
    for (;;) {
        int const result = sd_bus_process(bus, nullptr);
        // sd_bus_process answers positive while it did some work, so it is called until it reports
        // 0, meaning nothing is left.
        if (result == 0)
            return true;
        if (result < 0) {
            trace_unavailable("system bus lost", result);
            return false;
        }
    }
}

void logind_power_notifier_linux::wait_for_stop()
{
    while (!stopping_) {
        pollfd fd{wake_, POLLIN, 0};
        if (poll(&fd, 1, -1) < 0 && errno != EINTR)
            return;
    }
}

void logind_power_notifier_linux::take_inhibitor(sd_bus* bus)
{
    // At most one inhibitor is held; taking one while one is held does nothing.
    if (!bus || inhibitor_ >= 0)
        return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A "delay" inhibitor for "sleep" makes logind hold the sleep back until the returned
    // descriptor is closed or logind's delay limit passes.
    int result = sd_bus_call_method(bus, login1, login1_path, login1_manager, "Inhibit", &error, &reply, "ssss",
                                    "sleep", "Corvane", "Device drivers are suspended before sleep.", "delay");
    int fd = -1;
    if (result >= 0)
        result = sd_bus_message_read(reply, "h", &fd);
    if (result >= 0) {
        // The descriptor belongs to the reply: keep a copy of our own.
        inhibitor_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (inhibitor_ < 0)
            result = -errno;
    }
    if (result < 0)
        trace_unavailable("no sleep delay inhibitor", result);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
}

void logind_power_notifier_linux::release_inhibitor()
{
    // -1 marks no inhibitor, so releasing twice does nothing the second time.
    if (inhibitor_ < 0)
        return;
    ::close(inhibitor_);
    inhibitor_ = -1;
}

void logind_power_notifier_linux::drain_wake()
{
    std::uint64_t count = 0;
    // wake_ is nonblocking, so read fails with EAGAIN once the counter is empty, which ends the
    // loop; each eventfd read takes and resets the whole counter.
    while (wake_ >= 0 && ::read(wake_, &count, sizeof count) > 0) {
    }
}

void logind_power_notifier_linux::trace_unavailable(char const* what, int error)
{
    // Only the first failure per notifier is traced, including across runs. `error` is a negative
    // errno value, hence the negation.
    if (unavailable_traced_)
        return;
    unavailable_traced_ = true;
    tracef(source, __LINE__, "void kelvo::pwr_mgt::logind_power_notifier_linux::trace_unavailable(const char *, int)",
           "System sleep is not watched (%s): %s", what, std::strerror(-error));
}

}  // namespace pwr_mgt
}  // namespace kelvo
