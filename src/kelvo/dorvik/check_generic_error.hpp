#pragma once
#include <string>

namespace kelvo {
namespace dorvik {

// The network link's status table: throws the exception that a codec result
// stands for, with `text` (the caller's path, or the query's name) where
// the exception keeps one. Returns only for 1 (REBOOTING). The transport's
// own 220 (time-out) and 440 (cancelled) are mapped too; every code the
// table does not name, TRY_AGAIN and stream errors included, becomes
// kelvo::bad_response "Unknown error code ".
void check_generic_error(int code, std::string const& text);

}  // namespace dorvik
}  // namespace kelvo
