/*
 * Keeps one device's links, one of them active, and runs each device operation on the active link
 * with links_mutex_ held for the whole exchange, so the engine's add() and remove() cannot replace
 * or drop that link mid-exchange. cancel() takes only the link-change mutex, so it can reach the
 * link while an exchange holds the links mutex. adopt() with wait_for_adoption(), and signal()
 * with wait(), are flag-and-condition handshakes that the engine and event threads use to follow
 * the session's start and end.
 */
#include "kelvo/core/session.hpp"

#include <algorithm>
#include <iterator>

#include "kelvo/device_busy.hpp"
#include "kelvo/insufficient_permissions.hpp"
#include "kelvo/invalid_parameter.hpp"
#include "kelvo/link_lost.hpp"
#include "kelvo/path.hpp"
#include "kelvo/session_expired.hpp"
#include "kelvo/stream_failure.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace core {

namespace {

char const source[] = "src/kelvo/core/session2";

// The normalised path, which must begin with "/"; `what` names the argument
// in the exception.
std::string checked_path(std::string const& path, char const* what)
{
    // The check runs on the normalised text; an empty result or one without a leading "/" throws
    // invalid_parameter naming the argument, such as "file" for read() or "directory" for
    // create().
    std::string const text = kelvo::path(kelvo::path::normalize(path)).string();
    if (text.empty() || text.front() != '/')
        throw invalid_parameter(what);
    return text;
}

// Streams that throw would let a link's failure escape half-written.
void check_stream(std::ios const& stream)
{
    // Any exception mask is refused: a stream with exceptions(std::ios::badbit) set gets
    // stream_failure before any link is touched.
    if (stream.exceptions() != std::ios::goodbit)
        throw stream_failure();
}

}  // namespace

session::session(unsigned long long device_id)
    : device_id_(device_id), lock_mutex_(new std::recursive_mutex)
{}

session::~session() = default;

// --- link bookkeeping ---

void* session::active() const
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    return active_;
}

bool session::activate(void*)
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    std::lock_guard<std::mutex> change(link_change_mutex_);
    return false;
}

unsigned long session::links() const
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    return links_.size();
}

void session::links(std::set<void*>& out) const
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    out.clear();
    out.insert(links_.begin(), links_.end());
}

void session::state(state_t& out) const
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    out.active = active_;
    out.links.clear();
    out.links.insert(links_.begin(), links_.end());
}

bool session::found(std::set<void*> const& before, std::set<void*>& out) const
{
    std::set<void*> now;
    links(now);
    out.clear();
    // Both sets are ordered by address, as set_difference needs; with before {a,b} and now {b,c},
    // found() yields {c} and lost() yields {a}. The snapshot is taken under the links mutex, the
    // comparison after it is released.
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(out, out.end()));
    return !out.empty();
}

bool session::lost(std::set<void*> const& before, std::set<void*>& out) const
{
    std::set<void*> now;
    links(now);
    out.clear();
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::inserter(out, out.end()));
    return !out.empty();
}

bool session::owns_link(void* link) const
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    return links_.count(static_cast<connection*>(link)) != 0;
}

void* session::find_link(std::string const& type) const
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    // Links are visited in address order, so among links of the same type the lowest address wins;
    // a link whose type() answers false is skipped.
    for (connection* link : links_) {
        std::string text;
        if (link->type(text) && text == type)
            return link;
    }
    return nullptr;
}

// Called with the links mutex held.
connection& session::checked_link(void* link) const
{
    // An empty set means the whole session has ended (session_expired); a non-empty set without
    // this link means only that link is gone (link_lost).
    if (links_.empty())
        throw session_expired();
    auto const found = links_.find(static_cast<connection*>(link));
    if (found == links_.end())
        throw link_lost();
    return **found;
}

std::string session::link_text(void* link, bool (connection::*get)(std::string&) const) const
{
    // A null handle is refused before the mutex is taken; a getter that answers false counts as a
    // lost link.
    if (!link)
        throw session_expired();
    std::lock_guard<std::mutex> guard(links_mutex_);
    std::string text;
    if (!(checked_link(link).*get)(text))
        throw link_lost();
    return text;
}

std::string session::type(void* link) const
{
    return link_text(link, &connection::type);
}

std::string session::name(void* link) const
{
    return link_text(link, &connection::name);
}

session::placement_t session::placement(void* link) const
{
    if (!link)
        throw session_expired();
    std::lock_guard<std::mutex> guard(links_mutex_);
    return checked_link(link).placement();
}

unsigned long long session::device_id() const
{
    return device_id_;
}

// --- device operations ---

void session::require_lock_mutex() const
{
    if (!lock_mutex_)
        throw insufficient_permissions();
}

// Runs `operation` on the active link with the links mutex held throughout.
template <class Operation>
auto session::on_active_link(Operation operation) const
{
    require_lock_mutex();
    // links_mutex_ is a plain std::mutex held while `operation` runs, so an operation must not
    // call a session method that takes it again or the thread deadlocks; it also lets only one
    // such exchange run on the session at a time.
    std::lock_guard<std::mutex> guard(links_mutex_);
    if (!active_)
        throw session_expired();
    return operation(*active_);
}

kelvo::disk_space session::disk_free() const
{
    return on_active_link([](connection& link) { return link.disk_free(); });
}

bool session::fetch(std::string const& path, kelvo::entries& out)
{
    std::string text = checked_path(path, "path");
    return on_active_link([&](connection& link) {
        // Cleared only once the active link is found, so a session_expired throw leaves the
        // caller's entries as they were.
        out.clear();
        return link.fetch(text, out);
    });
}

bool session::create(std::string const& path)
{
    std::string text = checked_path(path, "directory");
    return on_active_link([&](connection& link) { return link.create(text); });
}

void session::read(std::string const& path, std::ostream& out)
{
    std::string text = checked_path(path, "file");
    check_stream(out);
    on_active_link([&](connection& link) { link.read(text, out); });
}

void session::write(std::string const& path, std::istream& in)
{
    std::string text = checked_path(path, "file");
    check_stream(in);
    on_active_link([&](connection& link) { link.write(text, in); });
}

void session::merge(std::string const& path, std::istream& in)
{
    std::string text = checked_path(path, "file");
    check_stream(in);
    on_active_link([&](connection& link) { link.merge(text, in); });
}

bool session::remove(std::string const& path)
{
    std::string text = checked_path(path, "path");
    return on_active_link([&](connection& link) { return link.remove(text); });
}

int session::request(std::stringstream& header, std::stringstream& out, std::stringstream& in, bool read)
{
    check_stream(out);
    return on_active_link([&](connection& link) { return link.request(header, out, in, read); });
}

int session::query(int id, std::stringstream& params, std::stringstream& result)
{
    return on_active_link([&](connection& link) { return link.query(id, params, result); });
}

int session::advertise(int id, std::stringstream& params)
{
    return on_active_link([&](connection& link) { return link.advertise(id, params); });
}

void session::cancel()
{
    // Only the link-change mutex: add() and remove() take it too, so active_ cannot be replaced
    // meanwhile, yet an exchange on another thread may still hold the links mutex, which cancel()
    // never waits for.
    std::lock_guard<std::mutex> change(link_change_mutex_);
    if (!active_)
        return;
    try {
        active_->cancel();
    } catch (...) {
        // A cancel is a request; a link that fails to take it changes nothing.
    }
}

bool session::close()
{
    require_lock_mutex();
    std::lock_guard<std::mutex> guard(links_mutex_);
    if (links_.empty())
        throw session_expired();
    // Every link is asked to disconnect and the smallest answer kept, starting from 1: answers 1
    // and 2 give true, 1 and 0 give false, and a negative answer throws device_busy after all
    // links were asked.
    int smallest = 1;
    for (connection* link : links_)
        smallest = std::min(smallest, link->disconnect());
    if (smallest < 0)
        throw device_busy();
    return smallest != 0;
}

// --- engine side ---

bool session::add(connection* link, bool make_active)
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    std::lock_guard<std::mutex> change(link_change_mutex_);
    bool const was_empty = links_.empty();
    links_.insert(link);
    if (was_empty || make_active)
        active_ = link;
    return links_.size() == 1;
}

bool session::remove(connection* link)
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    std::lock_guard<std::mutex> change(link_change_mutex_);
    links_.erase(link);
    if (active_ == link)
        active_ = links_.empty() ? nullptr : *links_.begin();
    return links_.empty();
}

std::set<std::thread*>& session::events()
{
    return events_;
}

std::set<std::thread*> const& session::events() const
{
    return events_;
}

// --- adoption and the end of the session ---

void session::adopt()
{
    std::lock_guard<std::mutex> guard(links_mutex_);
    adopted_ = true;
    // The flag is set under links_mutex_, the mutex wait_for_adoption() waits with, so a waiter
    // between its check and its wait cannot miss this notification.
    adoption_.notify_all();
}

void session::wait_for_adoption()
{
    if (adopted_)
        return;
    std::unique_lock<std::mutex> guard(links_mutex_);
    adoption_.wait(guard, [this] { return adopted_.load(); });
}

bool session::is_adopted() const
{
    return adopted_;
}

void session::wait()
{
    std::unique_lock<std::mutex> guard(signal_mutex_);
    // A session already signalled is traced and not waited on, so an event thread started after
    // signal() does not block forever.
    if (signalled_) {
        guard.unlock();
        tracef(source, __LINE__, "void kelvo::core::session::wait()",
               "not waiting as session is most likely expired");
        return;
    }
    signal_condition_.wait(guard, [this] { return signalled_.load(); });
}

void session::signal()
{
    std::lock_guard<std::mutex> guard(signal_mutex_);
    signalled_ = true;
    // Every listener has an initial event thread waiting here: wake them all.
    signal_condition_.notify_all();
}

}  // namespace core
}  // namespace kelvo
