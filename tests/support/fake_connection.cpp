#include "support/fake_connection.hpp"

#include <iterator>

#include "kelvo/no_such_file_or_directory.hpp"
#include "kelvo/operation_canceled.hpp"
#include "kelvo/operation_timed_out.hpp"
#include "kelvo/path.hpp"

namespace {

std::string parent_of(std::string const& path)
{
    return kelvo::path(path).parent().string();
}

// Throws the failure scripted under key, once.
template <class Failures, class Key>
void rethrow_once(Failures& failures, Key const& key)
{
    auto const found = failures.find(key);
    if (found == failures.end())
        return;
    std::exception_ptr const thrown = found->second;
    failures.erase(found);
    std::rethrow_exception(thrown);
}

std::string all_of(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

fake_connection::fake_connection(std::string type, std::string name)
    : type_(std::move(type)), name_(std::move(name)), directories_{"/"}
{}

fake_connection::~fake_connection() = default;

// --- configuration ---

void fake_connection::set_type(std::string type, bool written)
{
    lock held(mutex_);
    type_ = std::move(type);
    type_written_ = written;
}

void fake_connection::set_name(std::string name, bool written)
{
    lock held(mutex_);
    name_ = std::move(name);
    name_written_ = written;
}

void fake_connection::set_disk_space(kelvo::disk_space space)
{
    lock held(mutex_);
    disk_space_ = space;
}

void fake_connection::set_disconnect_result(int result)
{
    lock held(mutex_);
    disconnect_result_ = result;
}

void fake_connection::add_directory(std::string const& path)
{
    lock held(mutex_);
    for (std::string at = path; at != "/" && !at.empty(); at = parent_of(at))
        directories_.insert(at);
}

void fake_connection::add_file(std::string const& path, std::string const& content)
{
    add_directory(parent_of(path));
    lock held(mutex_);
    files_[path] = content;
}

bool fake_connection::has_file(std::string const& path) const
{
    lock held(mutex_);
    return files_.count(path) != 0;
}

bool fake_connection::has_directory(std::string const& path) const
{
    lock held(mutex_);
    return directories_.count(path) != 0;
}

std::string fake_connection::file(std::string const& path) const
{
    lock held(mutex_);
    auto const found = files_.find(path);
    return found == files_.end() ? std::string() : found->second;
}

void fake_connection::script_query(int id, int status, std::string bytes)
{
    lock held(mutex_);
    queries_[id].push_back({status, std::move(bytes)});
}

void fake_connection::script_notification(int id, int status)
{
    lock held(mutex_);
    notifications_[id].push_back({status, {}});
}

void fake_connection::script_request(int status, std::string bytes)
{
    lock held(mutex_);
    requests_.push_back({status, std::move(bytes)});
}

void fake_connection::fail_next(operation op, std::exception_ptr failure)
{
    lock held(mutex_);
    failures_[op] = std::move(failure);
}

void fake_connection::fail_next_at(operation op, std::string const& path, std::exception_ptr failure)
{
    lock held(mutex_);
    failures_at_[{op, path}] = std::move(failure);
}

void fake_connection::answer_false_next(operation op)
{
    lock held(mutex_);
    false_answers_.insert(op);
}

void fake_connection::cancel_during_next(operation op)
{
    lock held(mutex_);
    cancel_during_next_.insert(op);
}

void fake_connection::block_next(operation op)
{
    lock held(mutex_);
    block_next_.insert(op);
}

bool fake_connection::wait_until_blocked(std::chrono::milliseconds limit)
{
    lock held(mutex_);
    return changed_.wait_for(held, limit, [this] { return blocked_; });
}

void fake_connection::unblock()
{
    lock held(mutex_);
    unblocked_ = true;
    changed_.notify_all();
}

// --- observation ---

std::vector<fake_connection::sent> fake_connection::sent_messages() const
{
    lock held(mutex_);
    return sent_;
}

std::vector<fake_connection::operation> fake_connection::calls() const
{
    lock held(mutex_);
    std::vector<operation> ops;
    for (sent const& call : sent_)
        ops.push_back(call.op);
    return ops;
}

bool fake_connection::cancel_pending() const
{
    lock held(mutex_);
    return cancel_flag_ == 1;
}

int fake_connection::cancels() const
{
    lock held(mutex_);
    return cancels_;
}

int fake_connection::revokes() const
{
    lock held(mutex_);
    return revokes_;
}

int fake_connection::closes() const
{
    lock held(mutex_);
    return closes_;
}

// --- hooks ---

bool fake_connection::begin(lock& held, sent call) const
{
    operation const op = call.op;
    std::string const path = call.path;
    sent_.push_back(std::move(call));
    consume_cancel(held);
    if (block_next_.erase(op))
        wait_while_blocked(held);
    if (cancel_during_next_.erase(op))
        cancel_flag_ = 1;
    rethrow_once(failures_, op);
    rethrow_once(failures_at_, std::make_pair(op, path));
    return false_answers_.erase(op) == 0;
}

void fake_connection::consume_cancel(lock&) const
{
    if (cancel_flag_ == 1) {
        cancel_flag_ = 0;
        throw kelvo::operation_canceled();
    }
}

void fake_connection::wait_while_blocked(lock& held) const
{
    blocked_ = true;
    unblocked_ = false;
    changed_.notify_all();
    bool const woken = changed_.wait_for(held, block_limit, [this] { return cancel_flag_ == 1 || unblocked_; });
    blocked_ = false;
    if (!woken)
        throw kelvo::operation_timed_out();
    consume_cancel(held);
}

void fake_connection::require_directory(std::string const& path) const
{
    if (!directories_.count(path))
        throw kelvo::no_such_file_or_directory(path);
}

void fake_connection::require_parent(std::string const& path) const
{
    require_directory(parent_of(path));
}

fake_connection::reply fake_connection::next_reply(std::map<int, std::deque<reply>>& script, int id)
{
    auto& replies = script[id];
    if (replies.empty())
        return {};
    reply const next = replies.front();
    replies.pop_front();
    return next;
}

// --- kelvo::core::connection ---

bool fake_connection::type(std::string& out) const
{
    lock held(mutex_);
    if (type_written_)
        out = type_;
    return type_written_;
}

bool fake_connection::name(std::string& out) const
{
    lock held(mutex_);
    if (name_written_)
        out = name_;
    return name_written_;
}

kelvo::disk_space fake_connection::disk_free() const
{
    lock held(mutex_);
    begin(held, {operation::disk_free, 0, {}, {}, {}});
    return disk_space_;
}

bool fake_connection::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    lock held(mutex_);
    if (!begin(held, {operation::fetch, 0, path, {}, {}}))
        return false;
    require_directory(path);
    for (std::string const& directory : directories_) {
        if (directory != "/" && parent_of(directory) == path)
            out.insert(kelvo::entry(kelvo::entry::directory, kelvo::path(directory).basename()));
    }
    for (auto const& file : files_) {
        if (parent_of(file.first) == path)
            out.insert(kelvo::entry(kelvo::entry::file, kelvo::path(file.first).basename(), file.second.size()));
    }
    return true;
}

bool fake_connection::create(std::string& path)
{
    lock held(mutex_);
    if (!begin(held, {operation::create, 0, path, {}, {}}))
        return false;
    require_parent(path);
    directories_.insert(path);
    return true;
}

void fake_connection::read(std::string& path, std::ostream& out)
{
    lock held(mutex_);
    begin(held, {operation::read, 0, path, {}, {}});
    auto const found = files_.find(path);
    if (found == files_.end())
        throw kelvo::no_such_file_or_directory(path);
    out << found->second;
}

void fake_connection::write(std::string& path, std::istream& in)
{
    std::string const bytes = all_of(in);
    lock held(mutex_);
    begin(held, {operation::write, 0, path, bytes, {}});
    require_parent(path);
    files_[path] = bytes;
}

void fake_connection::merge(std::string& path, std::istream& in)
{
    std::string const bytes = all_of(in);
    lock held(mutex_);
    begin(held, {operation::merge, 0, path, bytes, {}});
    require_parent(path);
    files_[path] += bytes;
}

bool fake_connection::remove(std::string& path)
{
    lock held(mutex_);
    if (!begin(held, {operation::remove, 0, path, {}, {}}))
        return false;
    if (files_.erase(path))
        return true;
    if (path == "/" || !directories_.count(path))
        throw kelvo::no_such_file_or_directory(path);
    std::string const prefix = path + "/";
    for (auto at = files_.begin(); at != files_.end();)
        at = at->first.compare(0, prefix.size(), prefix) == 0 ? files_.erase(at) : std::next(at);
    for (auto at = directories_.begin(); at != directories_.end();)
        at = (*at == path || at->compare(0, prefix.size(), prefix) == 0) ? directories_.erase(at) : std::next(at);
    return true;
}

void fake_connection::cancel()
{
    lock held(mutex_);
    ++cancels_;
    cancel_flag_ = 1;
    changed_.notify_all();
}

void fake_connection::revoke()
{
    lock held(mutex_);
    ++revokes_;
    cancel_flag_ = 0;
}

int fake_connection::query(int id, std::stringstream& params, std::stringstream& result)
{
    lock held(mutex_);
    begin(held, {operation::query, id, {}, params.str(), {}});
    reply const answer = next_reply(queries_, id);
    result << answer.bytes;
    return answer.status;
}

int fake_connection::advertise(int id, std::stringstream& params)
{
    lock held(mutex_);
    begin(held, {operation::advertise, id, {}, params.str(), {}});
    return next_reply(notifications_, id).status;
}

int fake_connection::request(std::stringstream& header, std::stringstream& out, std::stringstream& in, bool read)
{
    lock held(mutex_);
    begin(held, {operation::request, 0, {}, read ? std::string() : in.str(), header.str()});
    if (requests_.empty())
        return 0;
    reply const answer = requests_.front();
    requests_.pop_front();
    if (read)
        out << answer.bytes;
    return answer.status;
}

int fake_connection::disconnect()
{
    lock held(mutex_);
    return disconnect_result_;
}

void fake_connection::close()
{
    lock held(mutex_);
    ++closes_;
}
