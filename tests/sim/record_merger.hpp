#pragma once
#include <memory>
#include <string>

#include <google/protobuf/message.h>

#include "sim/file_tree.hpp"

namespace sim {

// MERGE on the simulated device: the record files whose message type the
// device knows ("/DEVICE.BPB", "/U/UDB.BPB", "/U/<n>/USERID.BPB") take the
// merged bytes as a protobuf message and MergeFrom them into the stored
// record; a missing record file in an existing folder is created. Every
// other file refuses a merge. Partial messages are welcome on both sides
// (the host merges single fields). The user database accepts only an index
// of an existing user folder.
class record_merger {
public:
    explicit record_merger(file_tree& files);

    // The kftp status of merging `update` into the file at a canonical path;
    // on 0 the file holds the merged record.
    int merge(std::string const& path, std::string const& update);

    // A new, empty message of the record type stored at a canonical path;
    // nothing when the device knows no type for it.
    static std::unique_ptr<google::protobuf::Message> record_for(std::string const& path);

private:
    bool is_user(std::uint32_t index) const;

    file_tree& files_;
};

}  // namespace sim
