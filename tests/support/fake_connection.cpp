/*
 * Implements a connection with no framing. It routes file operations, queries, notifications and
 * raw requests to a simulated device through a direct link. Hooks let a test inject failures,
 * false answers, holds and late cancels. Most connection calls first pass through begin(), which
 * records the call and runs the cancel, block and failure hooks in a fixed order under the one
 * mutex. exchange() then turns the link's fault outcomes into library exceptions. A cancel is a
 * flag that begin() or a held operation consumes by throwing operation_canceled.
 */
#include "support/fake_connection.hpp"

#include <iterator>
#include <utility>
#include <sstream>

#include "kelvo/bad_response.hpp"
#include "kelvo/link_lost.hpp"
#include "kelvo/operation_canceled.hpp"
#include "kelvo/operation_timed_out.hpp"
#include "sim/fault.hpp"

namespace {

std::string all_of(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Throws the failure scripted under key, once.
template <class Failures, class Key>
void rethrow_once(Failures& failures, Key const& key)
{
    auto const found = failures.find(key);
    if (found == failures.end())
        return;
    // The entry is erased before rethrowing, so the scripted failure fires once. An unscripted key
    // returns without effect.
    std::exception_ptr const thrown = found->second;
    failures.erase(found);
    std::rethrow_exception(thrown);
}

}  // namespace

fake_connection::fake_connection(std::string type, std::string name)
    : files_({[this](std::stringstream& header, std::ostream& reply) {
                  return exchange(sim::request::operation(header.str()), reply);
              },
              [this](std::stringstream& header, std::istream& data) {
                  std::stringstream dropped;
                  return exchange(sim::request::operation(header.str(), all_of(data)), dropped);
              },
              [this](int id, std::stringstream& params, std::stringstream& result) {
                  return exchange(sim::request::query(id, params.str()), result);
              }},
             [](std::string const&, std::string const&) { return "Failed to parse directory information."; }),
      type_(std::move(type)),
      name_(std::move(name))
{
    device_.update([](sim::device_state& state) { state.append_unknown_merges = true; });
}

fake_connection::~fake_connection() = default;

// --- the device ---

void fake_connection::set_disk_space(kelvo::disk_space space)
{
    device_.update([&](sim::device_state& state) {
        state.disk.fragment_size = space.fragment_size();
        state.disk.total_fragments = space.total_fragments();
        state.disk.free_fragments_fixed = true;
        state.disk.fixed_free_fragments = space.free_fragments();
    });
}

void fake_connection::add_directory(std::string const& path)
{
    device_.make_directory(path);
}

void fake_connection::add_file(std::string const& path, std::string const& content)
{
    device_.put_file(path, content);
}

bool fake_connection::has_file(std::string const& path) const
{
    return device_.file(path).has_value();
}

bool fake_connection::has_directory(std::string const& path) const
{
    return device_.is_directory(path);
}

std::string fake_connection::file(std::string const& path) const
{
    // A missing file reads as empty, so has_file() is needed to tell a missing file from an empty
    // one.
    return device_.file(path).value_or(std::string());
}

void fake_connection::script_query(int id, int status, std::string bytes)
{
    device_.script(sim::fault::answer(status, std::move(bytes)).for_query(id));
}

void fake_connection::script_notification(int id, int status)
{
    device_.script(sim::fault::with_status(status).for_notification(id));
}

void fake_connection::script_request(int status, std::string bytes)
{
    device_.script(sim::fault::answer(status, std::move(bytes)).for_operation());
}

// --- the link ---

void fake_connection::set_type(std::string type, bool written)
{
    lock held(mutex_);
    type_ = std::move(type);
    // With written false, type() reports no type and leaves its output untouched.
    type_written_ = written;
}

void fake_connection::set_name(std::string name, bool written)
{
    lock held(mutex_);
    name_ = std::move(name);
    name_written_ = written;
}

void fake_connection::set_disconnect_result(int result)
{
    lock held(mutex_);
    disconnect_result_ = result;
}

void fake_connection::fail_next(operation op, std::exception_ptr failure)
{
    lock held(mutex_);
    // One failure is held per op, so scripting twice before the op runs keeps only the last
    // failure.
    failures_[op] = std::move(failure);
}

void fake_connection::fail_next_at(operation op, std::string const& path, std::exception_ptr failure)
{
    lock held(mutex_);
    // The map compares paths as exact strings, so "a/b" does not match "a/b/".
    failures_at_[{op, path}] = std::move(failure);
}

void fake_connection::answer_false_next(operation op)
{
    lock held(mutex_);
    // This is a set, so however often it is called, one false answer is armed per op.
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
    // blocked_ drops back to false when a hold ends, so this can miss a hold that has already
    // finished.
    return changed_.wait_for(held, limit, [this] { return blocked_; });
}

void fake_connection::unblock()
{
    lock held(mutex_);
    // The next hold resets unblocked_ as it starts, so an unblock() given while nothing is held
    // has no effect.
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

bool fake_connection::begin(sent call) const
{
    lock held(mutex_);
    operation const op = call.op;
    std::string const path = call.path;
    // The call is recorded before any hook runs, so a canceled, timed-out or failed call still
    // shows in sent_messages().
    sent_.push_back(std::move(call));
    // A pending cancel is consumed first. A cancel that arrived between operations therefore
    // aborts the next one as operation_canceled, even when that one was scripted to fail or block.
    consume_cancel(held);
    if (block_next_.erase(op))
        wait_while_blocked(held);
    // The flag is set after the entry check, and this call never looks at it again, so it stays
    // pending for the following operation.
    if (cancel_during_next_.erase(op))
        cancel_flag_ = 1;
    // The op-wide failure is checked before the path one. When both are armed, only the op-wide
    // one fires now, and the path failure waits for a later call.
    rethrow_once(failures_, op);
    rethrow_once(failures_at_, std::make_pair(op, path));
    // Only fetch, create and remove act on this result. Any other op still consumes an armed false
    // answer but ignores it.
    return false_answers_.erase(op) == 0;
}

void fake_connection::consume_cancel(lock&) const
{
    if (cancel_flag_ == 1) {
        // The flag is cleared before throwing, so one cancel aborts one operation.
        cancel_flag_ = 0;
        throw kelvo::operation_canceled();
    }
}

void fake_connection::wait_while_blocked(lock& held) const
{
    // A hold that reaches block_limit times out. A hold ended by a cancel throws
    // operation_canceled here, and a plain unblock lets the call go on.
    if (!wait_for_unblock(held))
        throw kelvo::operation_timed_out();
    consume_cancel(held);
}

bool fake_connection::wait_for_unblock(lock& held) const
{
    blocked_ = true;
    unblocked_ = false;
    changed_.notify_all();
    // The wait releases mutex_, so cancel(), unblock() and observers can proceed. The cancel flag
    // is left for the caller to consume.
    bool const woken = changed_.wait_for(held, block_limit, [this] { return cancel_flag_ == 1 || unblocked_; });
    blocked_ = false;
    return woken;
}

// What a link without framing makes of the faults that a framing carries
// out: a device that never answers times the exchange out, a lost link is
// lost, and a reply that breaks the framing is a bad response.
int fake_connection::exchange(sim::request const& message, std::ostream& out) const
{
    auto const outcome = wire_.send(message);
    switch (outcome.result) {
    case sim::direct_link::outcome::how::silent:
        throw kelvo::operation_timed_out();
    case sim::direct_link::outcome::how::disconnected:
        throw kelvo::link_lost();
    case sim::direct_link::outcome::how::malformed:
        throw kelvo::bad_response("Expected message footer.");
    // Any other outcome writes the reply data and returns its status, leaving non-zero statuses
    // for the caller to interpret.
    default:
        out << outcome.reply.data;
        return outcome.reply.status;
    }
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
    // The result of begin() is ignored here, so an armed false answer has no effect on disk_free.
    begin({operation::disk_free, 0, {}, {}, {}});
    return files_.disk_free();
}

bool fake_connection::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    // && short-circuits, so a scripted false answer returns false without reaching the device.
    return begin({operation::fetch, 0, path, {}, {}}) && files_.fetch(path, out);
}

bool fake_connection::create(std::string& path)
{
    return begin({operation::create, 0, path, {}, {}}) && files_.create(path);
}

void fake_connection::read(std::string& path, std::ostream& out)
{
    begin({operation::read, 0, path, {}, {}});
    bool endless = false;
    {
        lock held(mutex_);
        // The flag is taken and reset under the lock, so only one read streams without end.
        // begin() runs first, so a failure scripted for this read throws and leaves the flag
        // armed.
        endless = std::exchange(endless_next_, false);
    }
    if (endless)
        stream_without_end(out);
    else
        files_.read(path, out);
}

void fake_connection::stream_without_end(std::ostream& out)
{
    // The chunk is 1 << 20 bytes, so the default limit of 2^32 allows at most 4096 chunks.
    std::string const chunk(std::size_t(1) << 20, '\x5a');
    std::uint64_t streamed = 0;
    try {
        // Only whole accepted chunks are counted, and the limit is checked before each one. A
        // limit of 1.5 MiB therefore ends at 2 MiB streamed.
        while (streamed < endless_limit && out.write(chunk.data(), std::streamsize(chunk.size())))
            streamed += chunk.size();
    } catch (...) {
        lock held(mutex_);
        // If the stream throws, the count reached so far is stored before rethrowing.
        endless_streamed_ = streamed;
        throw;
    }
    lock held(mutex_);
    endless_streamed_ = streamed;
}

void fake_connection::stream_without_end_next()
{
    lock held(mutex_);
    endless_next_ = true;
}

std::uint64_t fake_connection::endless_streamed() const
{
    lock held(mutex_);
    return endless_streamed_;
}

void fake_connection::write(std::string& path, std::istream& in)
{
    // The input is drained before the hooks run, so even a failing call records the data and
    // consumes the stream. The fresh stream below replays the bytes to usb_file_operations.
    std::string const bytes = all_of(in);
    begin({operation::write, 0, path, bytes, {}});
    std::istringstream data(bytes);
    files_.write(path, data);
}

void fake_connection::merge(std::string& path, std::istream& in)
{
    std::string const bytes = all_of(in);
    begin({operation::merge, 0, path, bytes, {}});
    std::istringstream data(bytes);
    files_.merge(path, data);
}

bool fake_connection::remove(std::string& path)
{
    return begin({operation::remove, 0, path, {}, {}}) && files_.remove(path);
}

void fake_connection::cancel()
{
    lock held(mutex_);
    // Every call is counted, even when a cancel is already pending. The notify wakes a held
    // operation so that it throws operation_canceled.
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
    begin({operation::query, id, {}, params.str(), {}});
    return exchange(sim::request::query(id, params.str()), result);
}

int fake_connection::advertise(int id, std::stringstream& params)
{
    begin({operation::advertise, id, {}, params.str(), {}});
    std::stringstream dropped;
    return exchange(sim::request::notification(id, params.str()), dropped);
}

int fake_connection::request(std::stringstream& header, std::stringstream& out, std::stringstream& in, bool read)
{
    // In read mode, the in stream is neither sent nor recorded and the reply goes to out.
    // Otherwise in's data is sent and the reply discarded, leaving out untouched.
    std::string const data = read ? std::string() : in.str();
    begin({operation::request, 0, {}, data, header.str()});
    if (read)
        return exchange(sim::request::operation(header.str()), out);
    std::stringstream dropped;
    return exchange(sim::request::operation(header.str(), data), dropped);
}

int fake_connection::disconnect()
{
    lock held(mutex_);
    // disconnect() skips begin(), so it is not recorded and no hook affects it.
    return disconnect_result_;
}

void fake_connection::close()
{
    lock held(mutex_);
    // close() skips begin() too. It is only counted in closes(), it ignores cancels and failures,
    // and a held close goes on however the hold ends.
    ++closes_;
    if (block_next_.erase(operation::close))
        wait_for_unblock(held);
}
