/*
 * Keeps two queues of scripted faults. steps_ holds faults aimed at any message, and next() hands
 * them out from the front. aimed_ holds faults aimed at a kind of message, and next_for picks the
 * first one whose target matches. take returns a step's fault and erases the step once its count
 * runs out, so a fault added for 2 exchanges is returned twice.
 */
#include "sim/fault_script.hpp"

#include <algorithm>
#include <stdexcept>

#include "kftp_request.pb.h"

namespace sim {

bool fault_target::matches(request const& message) const
{
    if (any)
        return true;
    if (message.what != what)
        return false;
    if (!id)
        return true;
    if (what != request::kind::operation)
        return message.id == *id;
    protocol::PbKFtpOperation operation;
    // For operations the id is the command inside the serialized header, so the header is parsed;
    // a header that does not parse matches no aimed fault.
    return operation.ParseFromString(message.header) && operation.command() == *id;
}

void fault_script::add(fault f, unsigned exchanges)
{
    // A count of zero adds nothing.
    if (exchanges == 0)
        return;
    if (f.aimed_at.any) {
        steps_.push_back(step{std::move(f), exchanges});
        return;
    }
    if (f.on_wire())
        throw std::invalid_argument("a fault on the wire cannot wait for a kind of message");
    aimed_.push_back(step{std::move(f), exchanges});
}

void fault_script::clear()
{
    steps_.clear();
    aimed_.clear();
}

fault fault_script::take(std::deque<step>& steps, std::deque<step>::iterator at)
{
    auto const result = at->what;
    if (--at->remaining == 0)
        steps.erase(at);
    return result;
}

fault fault_script::next()
{
    if (steps_.empty())
        return fault{};
    return take(steps_, steps_.begin());
}

fault fault_script::next_for(request const& message)
{
    auto const aimed = std::find_if(aimed_.begin(), aimed_.end(),
                                    [&](step const& s) { return s.what.aimed_at.matches(message); });
    if (aimed == aimed_.end())
        return fault{};
    return take(aimed_, aimed);
}

}  // namespace sim
