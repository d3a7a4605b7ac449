/*
 * Applies MERGE to the simulated file tree. record_for picks an empty protobuf message by path for
 * the three known record kinds. merge parses the stored bytes and the update into that type,
 * merges the update over the stored record and writes the result back. Any error comes back as a
 * kftp status and leaves the file unwritten.
 */
#include "sim/record_merger.hpp"

#include "device.pb.h"
#include "kftp_error.pb.h"
#include "user_database.pb.h"
#include "user_id.pb.h"

namespace sim {

namespace {

bool is_number(std::string const& text)
{
    // Requires at least one character and digits only, so "" and "x1" are both rejected.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "/U/<n>/USERID.BPB" with n in decimal digits.
bool is_user_identifier(std::string const& path)
{
    std::string const head = "/U/", tail = "/USERID.BPB";
    // The path must be longer than head plus tail so that at least one character lies between
    // them, e.g. /U/7/USERID.BPB leaves "7".
    if (path.size() <= head.size() + tail.size() || path.compare(0, head.size(), head) != 0 ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return is_number(path.substr(head.size(), path.size() - head.size() - tail.size()));
}

}  // namespace

record_merger::record_merger(file_tree& files) : files_(files) {}

std::unique_ptr<google::protobuf::Message> record_merger::record_for(std::string const& path)
{
    if (path == "/DEVICE.BPB")
        return std::make_unique<data::PbDeviceInfo>();
    if (path == "/U/UDB.BPB")
        return std::make_unique<data::PbUserDb>();
    if (is_user_identifier(path))
        return std::make_unique<data::PbUserIdentifier>();
    return nullptr;
}

int record_merger::merge(std::string const& path, std::string const& update)
{
    auto record = record_for(path);
    if (!record)
        return protocol::OPERATION_NOT_PERMITTED;
    if (!files_.is_directory(file_tree::parent_of(path)))
        return protocol::NO_SUCH_FILE_OR_DIRECTORY;
    auto const stored = files_.file(path);
    // An existing file that does not parse as its type answers UNIDENTIFIED_DEVICE_ERROR; a
    // missing file merges into the empty record.
    if (stored && !record->ParsePartialFromString(*stored))
        return protocol::UNIDENTIFIED_DEVICE_ERROR;
    // New() gives an empty message of the record's own concrete type, so the update is parsed as
    // that type.
    auto incoming = std::unique_ptr<google::protobuf::Message>(record->New());
    if (!incoming->ParsePartialFromString(update))
        return protocol::INVALID_CONTENT;
    record->MergeFrom(*incoming);
    auto const* database = dynamic_cast<data::PbUserDb const*>(record.get());
    // After the merge, the database must name a current user whose /U/<n> folder exists; otherwise
    // nothing is written.
    if (database && (!database->has_current_user_index() || !is_user(database->current_user_index())))
        return protocol::INVALID_CONTENT;
    files_.write(path, record->SerializePartialAsString());
    return protocol::OPERATION_SUCCEEDED;
}

bool record_merger::is_user(std::uint32_t index) const
{
    return files_.is_directory("/U/" + std::to_string(index));
}

}  // namespace sim
