/*
 * Implements every kelvo::session call as a session with no links and no active link. Link lookups
 * and counts answer none, zero or false, and device_id() gives 0. The by-link queries, disk space,
 * the file operations, request() and close() throw kelvo::session_expired. cancel() and adopt() do
 * nothing.
 */
#include "support/stub_session.hpp"

#include "kelvo/session_expired.hpp"

void* stub_session::active() const { return nullptr; }
bool stub_session::activate(void*) { return false; }
unsigned long stub_session::links() const { return 0; }
void stub_session::links(std::set<void*>& out) const { out.clear(); }

void stub_session::state(state_t& out) const
{
    out.active = nullptr;
    out.links.clear();
}

// With no links there is nothing new to find, so out is emptied and the answer is false whatever
// the caller knew before.
bool stub_session::found(std::set<void*> const&, std::set<void*>& out) const
{
    out.clear();
    return false;
}

// Every link the caller knew before counts as lost: out becomes a copy of before, and the result
// is true just when before was not empty, e.g. {a, b} gives out {a, b} and true.
bool stub_session::lost(std::set<void*> const& before, std::set<void*>& out) const
{
    out = before;
    return !out.empty();
}

std::string stub_session::type(void*) const { throw kelvo::session_expired(); }
bool stub_session::owns_link(void*) const { return false; }
void* stub_session::find_link(std::string const&) const { return nullptr; }
std::string stub_session::name(void*) const { throw kelvo::session_expired(); }
stub_session::placement_t stub_session::placement(void*) const { throw kelvo::session_expired(); }
unsigned long long stub_session::device_id() const { return 0; }
kelvo::disk_space stub_session::disk_free() const { throw kelvo::session_expired(); }
bool stub_session::fetch(std::string const&, kelvo::entries&) { throw kelvo::session_expired(); }
bool stub_session::create(std::string const&) { throw kelvo::session_expired(); }
void stub_session::read(std::string const&, std::ostream&) { throw kelvo::session_expired(); }
void stub_session::write(std::string const&, std::istream&) { throw kelvo::session_expired(); }
void stub_session::merge(std::string const&, std::istream&) { throw kelvo::session_expired(); }
bool stub_session::remove(std::string const&) { throw kelvo::session_expired(); }
void stub_session::cancel() {}

int stub_session::request(std::stringstream&, std::stringstream&, std::stringstream&, bool)
{
    throw kelvo::session_expired();
}

// close() throws rather than answering false, like the other operations that would need a live
// session.
bool stub_session::close() { throw kelvo::session_expired(); }
void stub_session::adopt() {}
