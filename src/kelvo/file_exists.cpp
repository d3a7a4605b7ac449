/*
 * Every constructor that receives no path emits a trace warning that none was given, while those
 * given a path store it for path() without tracing. A cause, when passed, goes to
 * operation_not_permitted.
 */
#include "kelvo/file_exists.hpp"

#include "kelvo/trace.hpp"

namespace kelvo {

namespace {

// All constructors share one message and source tag; only the reported function name differs.
void trace_warning(char const* function)
{
    tracef("src/kelvo/file_exists", __LINE__, function, "%s", "Path not specified.");
}

}  // namespace

file_exists::file_exists()
{
    trace_warning("kelvo::file_exists::file_exists()");
}

file_exists::file_exists(std::exception const& cause)
    : operation_not_permitted(cause)
{
    trace_warning("kelvo::file_exists::file_exists(const std::exception &)");
}

file_exists::file_exists(char const* path)
    : path_(path)
{}

file_exists::file_exists(char const* path, std::exception const& cause)
    : operation_not_permitted(cause), path_(path)
{}

file_exists::file_exists(std::string const& path)
    : path_(path)
{}

file_exists::file_exists(std::string const& path, std::exception const& cause)
    : operation_not_permitted(cause), path_(path)
{}

file_exists::~file_exists() = default;

std::string const& file_exists::path() const
{
    return path_;
}

}  // namespace kelvo
