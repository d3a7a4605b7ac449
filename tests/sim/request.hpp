#pragma once
#include <string>

namespace sim {

// One complete host message as a framing hands it to the device: a file
// operation (its serialised PbKFtpOperation header and the bytes after it), a
// query (its id and parameter bytes) or a host-to-device notification (its
// id and parameter bytes). The framing only cuts the message out of its
// frames; it parses nothing.
struct request {
    enum class kind { operation, query, notification };

    kind what = kind::operation;
    int id = 0;            // query or notification id; 0 for an operation
    std::string header;    // operation header; empty otherwise
    std::string payload;   // data after the header, or the parameter bytes

    static request operation(std::string header, std::string data = {})
    {
        return request{kind::operation, 0, std::move(header), std::move(data)};
    }
    static request query(int id, std::string params = {})
    {
        return request{kind::query, id, {}, std::move(params)};
    }
    static request notification(int id, std::string params = {})
    {
        return request{kind::notification, id, {}, std::move(params)};
    }
};

}  // namespace sim
