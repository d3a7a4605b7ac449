/*
 * Discovers network devices over DNS-SD through Avahi: run() builds a simple poll, a client and a
 * service browser on the calling thread, calls ready and then iterates the poll until stop().
 * Browse events report found and removed instances and remember the protocol each was seen over
 * for resolve(). Each resolution is a list entry that owns a resolver and a time-out; the first of
 * them to fire frees both and reports the result. Other threads only set atomic flags and wake
 * poll_ under poll_mutex_; the loop thread acts on them.
 */
#include "kelvo/dorvik/avahi_service_discovery_linux.hpp"

#include <avahi-common/error.h>
#include <avahi-common/timeval.h>
#include <sys/socket.h>

#include "kelvo/trace.hpp"

namespace kelvo {
namespace dorvik {
namespace {

// Source name for this file's traces.
char const source[] = "src/kelvo/dorvik/avahi_service_discovery_linux";

}  // namespace

avahi_service_discovery_linux::~avahi_service_discovery_linux() = default;

void avahi_service_discovery_linux::run(events& to, std::function<void()> const& ready)
{
    // Both requests are reset, so each run starts with none pending.
    stopping_ = false;
    end_browse_ = false;
    to_ = &to;
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    {
        // poll_ is published before the client exists, so a stop() from another thread can already
        // wake it.
        std::lock_guard<std::mutex> lock(poll_mutex_);
        poll_ = poll;
    }
    int error = 0;
    // A failed poll or client still lets run call ready and then wait in loop for stop(), with
    // nothing browsed.
    client_ = poll ? avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0),
                                      &avahi_service_discovery_linux::client_changed, this, &error)
                   : nullptr;
    if (!client_)
        trace_unavailable("no Avahi daemon", error);
    else
        browse();
    ready();
    loop();
    free_all();
    {
        // poll_ is cleared under the lock before the poll is freed, so stop() and wake() never
        // reach a freed poll.
        std::lock_guard<std::mutex> lock(poll_mutex_);
        poll_ = nullptr;
    }
    if (poll)
        avahi_simple_poll_free(poll);
    to_ = nullptr;
}

void avahi_service_discovery_linux::stop()
{
    std::lock_guard<std::mutex> lock(poll_mutex_);
    // The flag is set under the mutex that loop's wait holds, so a stop racing with that wait
    // cannot be missed.
    stopping_ = true;
    stopped_.notify_all();
    if (poll_)
        avahi_simple_poll_wakeup(poll_);
}

void avahi_service_discovery_linux::stop_browsing()
{
    end_browse_ = true;
    wake();
}

void avahi_service_discovery_linux::browse()
{
    // At most one browser exists; without a client there is nothing to browse with.
    if (!client_ || browser_)
        return;
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, service_type(), domain(),
                                         AvahiLookupFlags(0), &avahi_service_discovery_linux::browsed, this);
    if (!browser_)
        trace_unavailable("browse refused", avahi_client_errno(client_));
}

void avahi_service_discovery_linux::resolve(service const& s, std::chrono::milliseconds limit)
{
    // Resolves over the protocol the instance was browsed on, or any protocol when it was never
    // seen.
    auto const seen = protocols_.find({s.name, s.interface_index});
    AvahiProtocol const protocol = seen == protocols_.end() ? AVAHI_PROTO_UNSPEC : seen->second;
    // The list keeps each entry's address stable as others come and go, so &r can be the context
    // of both Avahi callbacks.
    resolutions_.push_back(resolution{this, s});
    resolution& r = resolutions_.back();
    r.resolver = client_ ? avahi_service_resolver_new(client_, AvahiIfIndex(s.interface_index), protocol,
                                                      s.name.c_str(), service_type(), domain(), AVAHI_PROTO_INET6,
                                                      AvahiLookupFlags(0),
                                                      &avahi_service_discovery_linux::resolved, &r)
                         : nullptr;
    if (!r.resolver) {
        service const failed = s;
        resolutions_.pop_back();
        to_->not_resolved(failed);
        return;
    }
    timeval when{};
    // The deadline is now plus limit, e.g. 3000 ms gives the resolver 3 s; whichever of resolver
    // or deadline fires first frees both through finish.
    avahi_elapse_time(&when, unsigned(limit.count()), 0);
    AvahiPoll const* api = avahi_simple_poll_get(poll_);
    r.deadline = api->timeout_new(api, &when, &avahi_service_discovery_linux::timed_out, &r);
}

void avahi_service_discovery_linux::loop()
{
    while (!stopping_) {
        end_browse_if_asked();
        // Blocks until an Avahi event or a wakeup; a nonzero return means the poll was told to
        // quit or failed.
        if (!poll_ || avahi_simple_poll_iterate(poll_, -1) != 0)
            break;
    }
    // A lost daemon or a broken loop leaves nothing to report.
    std::unique_lock<std::mutex> lock(poll_mutex_);
    stopped_.wait(lock, [this] { return bool(stopping_); });
}

void avahi_service_discovery_linux::end_browse_if_asked()
{
    // exchange consumes the request; with no browser it is dropped without telling the events.
    if (!end_browse_.exchange(false) || !browser_)
        return;
    avahi_service_browser_free(browser_);
    browser_ = nullptr;
    to_->browsing_stopped();
}

void avahi_service_discovery_linux::browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                                            AvahiBrowserEvent event, char const* name, char const*, char const*,
                                            AvahiLookupResultFlags, void* context)
{
    auto& self = *static_cast<avahi_service_discovery_linux*>(context);
    // Unnamed results and an unspecified interface are ignored, as are events other than new and
    // remove.
    if (!name || interface < 0)
        return;
    service const s{name, std::uint32_t(interface)};
    if (event == AVAHI_BROWSER_NEW) {
        self.protocols_[{s.name, s.interface_index}] = protocol;
        self.to_->found(s);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        self.protocols_.erase({s.name, s.interface_index});
        self.to_->removed(s);
    }
}

void avahi_service_discovery_linux::resolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
                                             AvahiResolverEvent event, char const*, char const*, char const*,
                                             char const*, AvahiAddress const* where, uint16_t port,
                                             AvahiStringList*, AvahiLookupResultFlags, void* context)
{
    auto* r = static_cast<resolution*>(context);
    auto& self = *r->owner;
    service const s = r->of;
    // s is copied first because finish erases the list entry r points to.
    self.finish(r);
    if (event != AVAHI_RESOLVER_FOUND || !where) {
        self.to_->not_resolved(s);
        return;
    }
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, where);
    // The family follows the resolved address's own protocol.
    int const family = where->proto == AVAHI_PROTO_INET6 ? AF_INET6 : AF_INET;
    self.to_->resolved(s, {address{family, text, port, std::uint32_t(interface)}});
}

void avahi_service_discovery_linux::timed_out(AvahiTimeout*, void* context)
{
    auto* r = static_cast<resolution*>(context);
    auto& self = *r->owner;
    service const s = r->of;
    self.finish(r);
    self.to_->not_resolved(s);
}

void avahi_service_discovery_linux::client_changed(AvahiClient* client, AvahiClientState state, void* context)
{
    auto& self = *static_cast<avahi_service_discovery_linux*>(context);
    // Quitting the poll ends loop's iteration; run then waits for stop().
    if (state == AVAHI_CLIENT_FAILURE) {
        self.trace_unavailable("Avahi daemon lost", avahi_client_errno(client));
        avahi_simple_poll_quit(self.poll_);
    }
}

// Frees a resolution's resolver and deadline and forgets it.
void avahi_service_discovery_linux::finish(resolution* r)
{
    if (r->resolver)
        avahi_service_resolver_free(r->resolver);
    if (r->deadline) {
        AvahiPoll const* api = avahi_simple_poll_get(poll_);
        api->timeout_free(r->deadline);
    }
    resolutions_.remove_if([r](resolution const& each) { return &each == r; });
}

void avahi_service_discovery_linux::free_all()
{
    // Resolvers and deadlines are freed while the client and poll they came from still exist.
    while (!resolutions_.empty())
        finish(&resolutions_.front());
    if (browser_)
        avahi_service_browser_free(browser_);
    browser_ = nullptr;
    if (client_)
        avahi_client_free(client_);
    client_ = nullptr;
    protocols_.clear();
}

void avahi_service_discovery_linux::wake()
{
    std::lock_guard<std::mutex> lock(poll_mutex_);
    if (poll_)
        avahi_simple_poll_wakeup(poll_);
}

void avahi_service_discovery_linux::trace_unavailable(char const* what, int error)
{
    // Traced once per object; later failures stay silent.
    if (unavailable_traced_)
        return;
    unavailable_traced_ = true;
    tracef(source, __LINE__, "void kelvo::dorvik::avahi_service_discovery_linux::trace_unavailable(const char *, int)",
           "Network devices are not discovered (%s): %s", what, avahi_strerror(error));
}

std::unique_ptr<service_discovery> platform_service_discovery()
{
    return std::make_unique<avahi_service_discovery_linux>();
}

}  // namespace dorvik
}  // namespace kelvo
