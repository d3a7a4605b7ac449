/*
 * Implements the session members that need no protocol of their own: query and advertise pass
 * through to the core session behind this handle, and the file-system helpers are built on fetch()
 * listing a directory.
 */
#include "kelvo/session.hpp"

#include "kelvo/core/session_access.hpp"
#include "kelvo/no_such_file_or_directory.hpp"
#include "kelvo/path.hpp"

namespace kelvo {

session::~session() = default;

int session::query(int id, std::stringstream& params, std::stringstream& result)
{
    return core::core_session_of(*this).query(id, params, result);
}

int session::advertise(int id, std::stringstream& params)
{
    return core::core_session_of(*this).advertise(id, params);
}

void session::root(kelvo::entries& out)
{
    fetch("/", out);
}

kelvo::entry::type_t session::entry_type(std::string const& text)
{
    kelvo::path const path(text);
    // The root has no parent to list, so it is answered without any device exchange.
    if (path.string() == "/")
        return kelvo::entry::directory;

    kelvo::entries listing;
    // When the parent cannot be listed, the entry is reported as a file rather than as missing.
    if (!fetch(path.parent().string(), listing))
        return kelvo::entry::file;

    auto const found = listing.find(kelvo::entry(path.basename()));
    if (found == listing.end())
        throw no_such_file_or_directory(text);
    return found->type();
}

bool session::is_file(std::string const& path)
{
    return entry_type(path) == kelvo::entry::file;
}

bool session::is_directory(std::string const& path)
{
    return entry_type(path) == kelvo::entry::directory;
}

bool session::has_file(std::string const& path)
{
    // Only the not-found exception becomes false; every other failure still propagates.
    try {
        return is_file(path);
    } catch (no_such_file_or_directory const&) {
        return false;
    }
}

bool session::has_directory(std::string const& path)
{
    try {
        return is_directory(path);
    } catch (no_such_file_or_directory const&) {
        return false;
    }
}

bool session::fetch_recursively(std::string const&, kelvo::entries&)
{
    return false;
}

}  // namespace kelvo
