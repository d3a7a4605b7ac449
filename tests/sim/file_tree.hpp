#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

// The simulated device's file system: folders and files in memory below the
// root "/". Paths are taken from the root whether or not they begin with "/";
// empty pieces are dropped ("/U//0/" is "/U/0"). A piece "." or ".." makes a
// path invalid: every operation refuses it and no query finds it. Not
// thread-safe: the device guards it.
class file_tree {
public:
    struct entry {
        std::string name;  // within its folder, without a trailing "/"
        bool directory = false;
        std::uint64_t size = 0;  // bytes of a file; 0 for a folder
    };

    file_tree();

    // The canonical form ("/A/B"), or nothing for an invalid path.
    static std::optional<std::string> canonical(std::string const& path);
    static std::string parent_of(std::string const& canonical_path);

    bool is_directory(std::string const& path) const;
    bool is_file(std::string const& path) const;
    std::optional<std::string> file(std::string const& path) const;
    // The folder's entries ordered by name; nothing when it is no folder.
    std::optional<std::vector<entry>> list(std::string const& path) const;

    // Creates or replaces a file whose folder exists; false otherwise (also
    // when the path names a folder or the root).
    bool write(std::string const& path, std::string content);
    // Creates a folder whose parent exists and whose name is free.
    bool make_directory(std::string const& path);
    // Creates the folder and every missing folder above it (test set-up);
    // false when a file stands in the way.
    bool make_directories(std::string const& path);
    // Removes a file, or a folder with everything below it; never the root.
    bool remove(std::string const& path);

    // Adds the regular files and folders below a folder of the host,
    // following no symbolic link; an existing file of the same path is
    // replaced. Throws std::runtime_error when the folder cannot be read.
    void load(std::string const& host_folder);

    // Every file, by path.
    std::map<std::string, std::string> const& files() const { return files_; }

private:
    std::map<std::string, std::string> files_;
    std::set<std::string> directories_;
};

}  // namespace sim
