/*
 * Parses the built-in version text: library_version parses it once into a function-local static,
 * and library_revision parses it again on each call.
 */
#include "kelvo/library_version.hpp"

namespace kelvo {

namespace {

char const* const version_text = "7.4";

}  // namespace

version library_version()
{
    static version const current_version(version_text);
    return current_version;
}

std::size_t library_revision()
{
    return version(version_text).patch();
}

}  // namespace kelvo
