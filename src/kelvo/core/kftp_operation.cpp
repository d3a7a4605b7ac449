/*
 * Builds kftp request pieces: folder paths and a serialised header carrying command and path.
 */
#include "kelvo/core/kftp_operation.hpp"

#include "kftp_request.pb.h"

namespace kelvo::core {

std::string folder_path(std::string const& path)
{
    // "/a" gives "/a/", while "/" stays "/".
    return path == "/" ? path : path + "/";
}

std::stringstream operation_header(int command, std::string const& path)
{
    protocol::PbKFtpOperation operation;
    operation.set_command(static_cast<protocol::PbKFtpOperation::Command>(command));
    operation.set_path(path);
    std::stringstream header;
    operation.SerializeToOstream(&header);
    return header;
}

}  // namespace kelvo::core
