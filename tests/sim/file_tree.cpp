/*
 * Holds a device file system in memory as a set of canonical folder paths, seeded with "/", and a
 * map from canonical file paths to their bytes. Every public method canonicalises its argument
 * first, so a path with a "." or ".." piece is refused. Both containers are ordered, so everything
 * below a folder forms one contiguous range starting at its prefix; list and remove walk that
 * range from lower_bound. load copies a host folder into the tree.
 */
#include "sim/file_tree.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sim {

namespace {

// The prefix that every path below a canonical folder path begins with.
std::string prefix_below(std::string const& folder)
{
    // Adding the slash keeps "/UX" from counting as below "/U".
    return folder == "/" ? folder : folder + "/";
}

bool starts_with(std::string const& text, std::string const& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether `path` lies directly in the folder whose prefix is given.
bool is_child(std::string const& path, std::string const& prefix)
{
    // Only a direct child has no further slash after the prefix: with prefix "/U/", "/U/0"
    // qualifies but "/U/0/E" does not.
    return path.size() > prefix.size() && starts_with(path, prefix) &&
           path.find('/', prefix.size()) == std::string::npos;
}

std::string const& key_of(std::string const& key)
{
    return key;
}

std::string const& key_of(std::pair<std::string const, std::string> const& item)
{
    return item.first;
}

template <typename Container>
void erase_below(Container& container, std::string const& prefix)
{
    // Keys below the prefix are contiguous, so erasing stops at the first key that does not match.
    auto it = container.lower_bound(prefix);
    while (it != container.end() && starts_with(key_of(*it), prefix))
        it = container.erase(it);
}

std::string read_host_file(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // The whole file is read in binary mode, so bytes pass through unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The root exists from the start, and every other folder needs an existing parent.
file_tree::file_tree() : directories_{"/"} {}

std::optional<std::string> file_tree::canonical(std::string const& path)
{
    std::string result;
    std::string::size_type start = 0;
    // Using <= lets the piece after the last slash be handled. Empty pieces from doubled or
    // trailing slashes are dropped, so "//U/0/" becomes "/U/0".
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        auto const piece = path.substr(start, end - start);
        if (piece == "." || piece == "..")
            return std::nullopt;
        if (!piece.empty())
            result += "/" + piece;
        start = end + 1;
    }
    // A path made only of slashes, or an empty one, is the root.
    return result.empty() ? "/" : result;
}

std::string file_tree::parent_of(std::string const& canonical_path)
{
    auto const slash = canonical_path.rfind('/');
    // "/U" has its slash at 0 and so gives "/"; "/U/0" gives "/U".
    return slash == 0 || slash == std::string::npos ? "/" : canonical_path.substr(0, slash);
}

bool file_tree::is_directory(std::string const& path) const
{
    auto const p = canonical(path);
    return p && directories_.count(*p) > 0;
}

bool file_tree::is_file(std::string const& path) const
{
    auto const p = canonical(path);
    return p && files_.count(*p) > 0;
}

std::optional<std::string> file_tree::file(std::string const& path) const
{
    auto const p = canonical(path);
    if (!p)
        return std::nullopt;
    auto const it = files_.find(*p);
    if (it == files_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::vector<file_tree::entry>> file_tree::list(std::string const& path) const
{
    auto const p = canonical(path);
    if (!p || directories_.count(*p) == 0)
        return std::nullopt;
    auto const prefix = prefix_below(*p);
    std::map<std::string, entry> by_name;
    for (auto it = directories_.lower_bound(prefix); it != directories_.end(); ++it) {
        if (!starts_with(*it, prefix))
            break;
        if (is_child(*it, prefix))
            by_name[it->substr(prefix.size())] = entry{it->substr(prefix.size()), true, 0};
    }
    for (auto it = files_.lower_bound(prefix); it != files_.end(); ++it) {
        if (!starts_with(it->first, prefix))
            break;
        if (is_child(it->first, prefix)) {
            auto const name = it->first.substr(prefix.size());
            by_name[name] = entry{name, false, it->second.size()};
        }
    }
    std::vector<entry> entries;
    for (auto& named : by_name)
        entries.push_back(std::move(named.second));
    return entries;
}

bool file_tree::write(std::string const& path, std::string content)
{
    auto const p = canonical(path);
    if (!p || directories_.count(*p) > 0 || directories_.count(parent_of(*p)) == 0)
        return false;
    // Replaces any existing content; a folder at the path or a missing parent refuses the write.
    files_[*p] = std::move(content);
    return true;
}

bool file_tree::make_directory(std::string const& path)
{
    auto const p = canonical(path);
    if (!p || directories_.count(*p) > 0 || files_.count(*p) > 0 ||
        directories_.count(parent_of(*p)) == 0)
        return false;
    directories_.insert(*p);
    return true;
}

bool file_tree::make_directories(std::string const& path)
{
    auto const p = canonical(path);
    if (!p || files_.count(*p) > 0)
        return false;
    // An existing folder counts as success, which ends the recursion: "/" is always there.
    if (directories_.count(*p) > 0)
        return true;
    // The parents are built first, from the top down.
    return make_directories(parent_of(*p)) && make_directory(*p);
}

bool file_tree::remove(std::string const& path)
{
    auto const p = canonical(path);
    if (!p || *p == "/")
        return false;
    // A file is removed by itself; otherwise the folder goes along with every folder and file
    // under its prefix.
    if (files_.erase(*p) > 0)
        return true;
    if (directories_.erase(*p) == 0)
        return false;
    erase_below(directories_, *p + "/");
    erase_below(files_, *p + "/");
    return true;
}

void file_tree::load(std::string const& host_folder)
{
    namespace fs = std::filesystem;
    fs::path const root(host_folder);
    // symlink_status is used, so a link to a folder is not accepted as the root.
    if (!fs::is_directory(fs::symlink_status(root)))
        throw std::runtime_error("not a folder: " + host_folder);
    // The iterator does not follow links to folders; links are skipped below.
    for (auto const& item : fs::recursive_directory_iterator(root)) {
        auto const status = item.symlink_status();
        // The path relative to the root, with "/" separators, becomes the device path.
        auto const device_path = "/" + item.path().lexically_relative(root).generic_string();
        if (fs::is_directory(status))
            make_directories(device_path);
        else if (fs::is_regular_file(status) && make_directories(parent_of(*canonical(device_path))))
            write(device_path, read_host_file(item.path()));
    }
}

}  // namespace sim
