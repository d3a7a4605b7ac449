#pragma once

// Lives in its own shared object: throws the named exception class.
namespace thrower {
void throw_no_such_user(unsigned int user);
void throw_try_again();
void throw_stream_failure();
}  // namespace thrower
