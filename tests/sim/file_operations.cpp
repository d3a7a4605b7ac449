/*
 * Carries out a kftp file command on the file_tree. run parses the PbKFtpOperation header,
 * canonicalises its path and dispatches on the command to get, put, merge or remove. Each returns
 * a reply whose status is a protocol error code. A change that succeeds goes through changed,
 * which adds a FILESYSTEM_MODIFIED notification to reply.then when device_state asks for
 * announcements. Room is checked with state_.disk before any write, so a refused write leaves the
 * tree untouched.
 */
#include "sim/file_operations.hpp"

#include "kftp_error.pb.h"
#include "kftp_request.pb.h"
#include "sim/record_merger.hpp"

namespace sim {

namespace {

// A reply with only a status: no data and no notifications.
reply status_only(int status)
{
    return reply{status, {}, {}};
}

}  // namespace

file_operations::file_operations(file_tree& files, device_state const& state)
    : files_(files), state_(state)
{}

reply file_operations::run(std::string const& header, std::string const& data)
{
    protocol::PbKFtpOperation operation;
    if (!operation.ParseFromString(header))
        return status_only(protocol::INVALID_PARAMETER);
    auto const path = file_tree::canonical(operation.path());
    if (!path)
        return status_only(protocol::INVALID_PARAMETER);
    // Whether a path is a folder is read from the raw path, because canonical drops a trailing
    // slash: "/U/" becomes "/U". An empty path canonicalises to "/", so the first test catches it
    // before back() is read.
    bool const folder = *path == "/" || operation.path().back() == '/';
    switch (operation.command()) {
    case protocol::PbKFtpOperation::GET:
        return get(*path, folder);
    case protocol::PbKFtpOperation::PUT:
        return put(*path, folder, data);
    case protocol::PbKFtpOperation::MERGE:
        return merge(*path, folder, data);
    case protocol::PbKFtpOperation::REMOVE:
        return remove(*path);
    }
    // Reached for any command value outside the four cases.
    return status_only(protocol::INVALID_COMMAND);
}

reply file_operations::get(std::string const& path, bool folder) const
{
    if (folder)
        return listing(path);
    // A file path that names a folder.
    if (files_.is_directory(path))
        return status_only(protocol::OPERATION_NOT_PERMITTED);
    auto const content = files_.file(path);
    if (!content)
        return status_only(protocol::NO_SUCH_FILE_OR_DIRECTORY);
    return reply{protocol::OPERATION_SUCCEEDED, *content, {}};
}

reply file_operations::listing(std::string const& path) const
{
    // A folder path that names a file.
    if (files_.is_file(path))
        return status_only(protocol::FILE_EXISTS);
    auto const entries = files_.list(path);
    if (!entries)
        return status_only(protocol::NO_SUCH_FILE_OR_DIRECTORY);
    protocol::PbKFtpDirectory directory;
    for (auto const& entry : *entries) {
        auto& listed = *directory.add_entries();
        // Folder names get a trailing "/" and a size of 0, which sets them apart from files of the
        // same shape.
        listed.set_name(entry.directory ? entry.name + "/" : entry.name);
        listed.set_size(entry.size);
    }
    return reply{protocol::OPERATION_SUCCEEDED, directory.SerializeAsString(), {}};
}

reply file_operations::put(std::string const& path, bool folder, std::string const& data)
{
    if (files_.is_directory(path))
        return status_only(protocol::DIRECTORY_EXISTS);
    // A PUT never creates missing parents; the folder above must exist.
    if (!files_.is_directory(file_tree::parent_of(path)))
        return status_only(protocol::NO_SUCH_FILE_OR_DIRECTORY);
    if (folder) {
        if (files_.is_file(path))
            return status_only(protocol::FILE_EXISTS);
        files_.make_directory(path);
        return changed(protocol::CREATED, path);
    }
    // fits is given the new size for this path, and the tests show that replacing a file frees its
    // old fragments.
    if (!state_.disk.fits(files_, path, data.size()))
        return status_only(protocol::DISK_FULL);
    // Checked before the write so the notification says UPDATED or CREATED correctly.
    bool const existed = files_.is_file(path);
    files_.write(path, data);
    return changed(existed ? protocol::UPDATED : protocol::CREATED, path);
}

reply file_operations::merge(std::string const& path, bool folder, std::string const& data)
{
    if (folder)
        return status_only(protocol::INVALID_PARAMETER);
    bool const existed = files_.is_file(path);
    // Appending happens only when append_unknown_merges is set and record_merger knows no record
    // type for the path; otherwise record_merger does the merge.
    auto const status = !record_merger::record_for(path) && state_.append_unknown_merges
                            ? append(path, data)
                            : record_merger(files_).merge(path, data);
    if (status != protocol::OPERATION_SUCCEEDED)
        return status_only(status);
    return changed(existed ? protocol::UPDATED : protocol::CREATED, path);
}

int file_operations::append(std::string const& path, std::string const& data)
{
    if (!files_.is_directory(file_tree::parent_of(path)))
        return protocol::NO_SUCH_FILE_OR_DIRECTORY;
    // Room is checked for the whole file after the append: the old length plus the new data.
    if (!state_.disk.fits(files_, path, files_.file(path).value_or("").size() + data.size()))
        return protocol::DISK_FULL;
    files_.write(path, files_.file(path).value_or("") + data);
    return protocol::OPERATION_SUCCEEDED;
}

reply file_operations::remove(std::string const& path)
{
    // The root cannot be removed.
    if (path == "/")
        return status_only(protocol::OPERATION_NOT_PERMITTED);
    if (!files_.remove(path))
        return status_only(protocol::NO_SUCH_FILE_OR_DIRECTORY);
    return changed(protocol::REMOVED, path);
}

reply file_operations::changed(int action, std::string const& path) const
{
    reply done = status_only(protocol::OPERATION_SUCCEEDED);
    // Without announce_changes, a successful change is answered with the bare status.
    if (state_.announce_changes) {
        protocol::PbKFtpFilesystemModifiedParams params;
        params.set_action(static_cast<protocol::Action>(action));
        params.set_path(path);
        done.then.push_back(notification{protocol::FILESYSTEM_MODIFIED, params.SerializeAsString()});
    }
    return done;
}

}  // namespace sim
