/*
 * Builds the text through std::runtime_error. The default and cause-only forms use "Filesystem
 * corrupted.", the text forms use the given text unchanged, and every cause is ignored.
 */
#include "kelvo/filesystem_corrupted.hpp"

namespace kelvo {

filesystem_corrupted::filesystem_corrupted()
    : std::runtime_error("Filesystem corrupted.")
{}

filesystem_corrupted::filesystem_corrupted(std::exception const&)
    : std::runtime_error("Filesystem corrupted.")
{}

filesystem_corrupted::filesystem_corrupted(char const* text)
    : std::runtime_error(text)
{}

filesystem_corrupted::filesystem_corrupted(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

filesystem_corrupted::filesystem_corrupted(std::string const& text)
    : std::runtime_error(text)
{}

filesystem_corrupted::filesystem_corrupted(std::string const& text, std::exception const&)
    : std::runtime_error(text)
{}

filesystem_corrupted::~filesystem_corrupted() = default;

// Returns the runtime_error subobject, so is_runtime_error() holds.
std::exception& filesystem_corrupted::std_base()
{
    return *this;
}

std::exception const& filesystem_corrupted::std_base() const
{
    return *this;
}

}  // namespace kelvo
