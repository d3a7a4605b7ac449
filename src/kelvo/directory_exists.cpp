/*
 * Builds the directory-exists error: constructors given a path keep it for path(), those without
 * one trace a "Path not specified." warning naming themselves. A cause, when given, goes to
 * operation_not_permitted; otherwise that base is default-constructed.
 */
#include "kelvo/directory_exists.hpp"

#include "kelvo/trace.hpp"

namespace kelvo {

namespace {

// Traces under this file's source name with the caller's signature text.
void trace_warning(char const* function)
{
    tracef("src/kelvo/directory_exists", __LINE__, function, "%s", "Path not specified.");
}

}  // namespace

directory_exists::directory_exists()
{
    trace_warning("kelvo::directory_exists::directory_exists()");
}

directory_exists::directory_exists(std::exception const& cause)
    : operation_not_permitted(cause)
{
    trace_warning("kelvo::directory_exists::directory_exists(const std::exception &)");
}

directory_exists::directory_exists(char const* path)
    : path_(path)
{}

directory_exists::directory_exists(char const* path, std::exception const& cause)
    : operation_not_permitted(cause), path_(path)
{}

directory_exists::directory_exists(std::string const& path)
    : path_(path)
{}

directory_exists::directory_exists(std::string const& path, std::exception const& cause)
    : operation_not_permitted(cause), path_(path)
{}

directory_exists::~directory_exists() = default;

std::string const& directory_exists::path() const
{
    return path_;
}

}  // namespace kelvo
