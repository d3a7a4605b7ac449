#pragma once
#include <string>

#include "sim/device_state.hpp"
#include "sim/file_tree.hpp"
#include "sim/reply.hpp"

namespace sim {

// The simulated device's side of the four kftp file commands. A header path
// ending in "/" (and the root "/") names a folder:
//
// | Command | Folder path                         | File path                           |
// |---------|-------------------------------------|-------------------------------------|
// | GET     | PbKFtpDirectory of it; a file there | the bytes; a folder there: 106      |
// |         | gives 105                           |                                     |
// | PUT     | creates it; a folder there 104, a   | writes it (the data after the       |
// |         | file 105                            | header); a folder there 104; no     |
// |         |                                     | room 205                            |
// | MERGE   | 102                                 | record_merger; with                 |
// |         |                                     | append_unknown_merges, a file of no |
// |         |                                     | known record type takes the bytes   |
// |         |                                     | appended (a missing one is made)    |
// | REMOVE  | removes a file, or a folder with everything below; the root: 106     |
//
// A missing path, or a missing folder above it, gives 103; a header that
// does not parse or a path with a "." or ".." piece gives 102. Not
// thread-safe: the device guards it.
class file_operations {
public:
    file_operations(file_tree& files, device_state const& state);

    reply run(std::string const& header, std::string const& data);

private:
    reply get(std::string const& path, bool folder) const;
    reply put(std::string const& path, bool folder, std::string const& data);
    reply merge(std::string const& path, bool folder, std::string const& data);
    int append(std::string const& path, std::string const& data);
    reply remove(std::string const& path);
    reply listing(std::string const& path) const;
    reply changed(int action, std::string const& path) const;

    file_tree& files_;
    device_state const& state_;
};

}  // namespace sim
