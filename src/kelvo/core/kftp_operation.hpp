#pragma once
#include <sstream>
#include <string>

// What every link shares in building the kftp operation header of a file request.
namespace kelvo::core {

// A folder path as the device expects it in a listing or folder creation:
// "/" unchanged, anything else with one "/" appended.
std::string folder_path(std::string const& path);

// The serialised PbKFtpOperation header of a request.
std::stringstream operation_header(int command, std::string const& path);

}  // namespace kelvo::core
