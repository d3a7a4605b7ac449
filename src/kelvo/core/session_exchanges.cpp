/*
 * Wraps query and notification sends to a session in send_with_resends, rebuilding the parameter
 * stream for every attempt, and turns a query's result stream into a protobuf message.
 */
#include "kelvo/core/session_exchanges.hpp"

#include <google/protobuf/message.h>

#include "kelvo/bad_response.hpp"

namespace kelvo::core {
namespace {

std::stringstream parameters(google::protobuf::Message const* params)
{
    std::stringstream stream;
    if (params)
        params->SerializeToOstream(&stream);
    return stream;
}

}  // namespace

std::stringstream send_query(session& target, int id, google::protobuf::Message const* params,
                             exchange_rule const& rule)
{
    std::stringstream result;
    send_with_resends(
        rule.group, rule.operation,
        [&] {
            // A stream is consumed by a send, so each attempt serialises the parameters afresh.
            std::stringstream sent = parameters(params);
            // The result is reset before each attempt, so bytes from an answer that was sent again
            // never precede the result of the settled one.
            result = std::stringstream();
            return target.query(id, sent, result);
        },
        rule.user, target.resends());
    return result;
}

void send_notification(session& target, int id, google::protobuf::Message const* params, exchange_rule const& rule)
{
    send_with_resends(
        rule.group, rule.operation,
        [&] {
            std::stringstream sent = parameters(params);
            return target.advertise(id, sent);
        },
        rule.user, target.resends());
}

void parse_result(std::stringstream& result, google::protobuf::Message& out, char const* failure_text)
{
    if (out.ParseFromIstream(&result))
        return;
    if (failure_text)
        throw bad_response(failure_text);
    throw bad_response();
}

}  // namespace kelvo::core
