/*
 * Builds the missing-path error on not_existing. Given a path, the message is "Path '<path>" plus
 * an ending, and the path is kept for object_id() and path(). Without a path, the message is
 * fixed, the kept path stays empty and a warning is traced.
 */
#include "kelvo/no_such_file_or_directory.hpp"

#include "kelvo/trace.hpp"

namespace kelvo {

namespace {

// ending supplies the closing quote; for example, "/U/0" with "' do not exist." gives "Path '/U/0'
// do not exist.".
std::string missing_path_text(std::string const& path, char const* ending)
{
    return "Path '" + path + ending;
}

void trace_warning(char const* function)
{
    // __LINE__ is this line in every case; the caller is identified only by the function argument.
    tracef("src/kelvo/no_such_file_or_directory", __LINE__, function, "%s", "WARNING: Path not specified!");
}

}  // namespace

no_such_file_or_directory::no_such_file_or_directory()
    : not_existing("No such file or directory.")
{
    trace_warning("kelvo::no_such_file_or_directory::no_such_file_or_directory()");
}

no_such_file_or_directory::no_such_file_or_directory(std::exception const&)
    : not_existing("No such file or directory.")
{
    trace_warning("kelvo::no_such_file_or_directory::no_such_file_or_directory(const std::exception &)");
}

no_such_file_or_directory::no_such_file_or_directory(char const* path)
    : not_existing(missing_path_text(path, "' do not exist.")), path_(path)
{}

no_such_file_or_directory::no_such_file_or_directory(char const* path, std::exception const&)
    : not_existing(missing_path_text(path, "' do not exists.")), path_(path)
{}

no_such_file_or_directory::no_such_file_or_directory(std::string const& path)
    : not_existing(missing_path_text(path, "' do not exists.")), path_(path)
{}

no_such_file_or_directory::no_such_file_or_directory(std::string const& path, std::exception const&)
    : not_existing(missing_path_text(path, "' do not exists.")), path_(path)
{}

no_such_file_or_directory::~no_such_file_or_directory() = default;

// object_id() and path() return the same member, so the missing object is identified by its path.
std::string const& no_such_file_or_directory::object_id() const
{
    return path_;
}

std::string const& no_such_file_or_directory::path() const
{
    return path_;
}

std::exception& no_such_file_or_directory::std_base()
{
    return *this;
}

std::exception const& no_such_file_or_directory::std_base() const
{
    return *this;
}

}  // namespace kelvo
