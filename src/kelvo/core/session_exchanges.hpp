#pragma once
#include <sstream>
#include <string>

#include "kelvo/core/send_with_resends.hpp"
#include "kelvo/core/session.hpp"

namespace google::protobuf {
class Message;
}

namespace kelvo::core {

// How one exchange of a session operation treats the device's status codes:
// its re-send group, the operation name that the exceptions carry, and the
// user number for kelvo::no_such_user.
struct exchange_rule {
    resend_group group;
    char const* operation;
    unsigned int user = 0;
};

// Sends query `id` with `params` (null: an empty parameter stream) under the
// rule, every send with fresh streams, and answers the result stream of the
// send that the rule settled.
std::stringstream send_query(session& target, int id, google::protobuf::Message const* params,
                             exchange_rule const& rule);

// The same for host notification `id`, which has no result.
void send_notification(session& target, int id, google::protobuf::Message const* params, exchange_rule const& rule);

// Parses a query's result into `out`; kelvo::bad_response with
// `failure_text`, or its default text when that is null, when it does not.
void parse_result(std::stringstream& result, google::protobuf::Message& out, char const* failure_text);

// A query with a result: sent as send_query() does, its result parsed as
// parse_result() does.
template <class Result>
Result query_result(session& target, int id, google::protobuf::Message const* params, exchange_rule const& rule,
                    char const* failure_text = nullptr)
{
    std::stringstream result = send_query(target, id, params, rule);
    Result reply;
    parse_result(result, reply, failure_text);
    return reply;
}

}  // namespace kelvo::core
