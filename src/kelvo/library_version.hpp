#pragma once
#include <cstddef>

#include "kelvo/version.hpp"

namespace kelvo {

// This library's version, parsed once from its built-in text "7.4".
version library_version();
// The patch number of the built-in version text.
std::size_t library_revision();

}  // namespace kelvo
