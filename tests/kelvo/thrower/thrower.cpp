/*
 * Each function throws one kelvo exception; try_again always carries 250 and "Later", and
 * stream_failure takes no arguments.
 */
#include "thrower.hpp"

#include "kelvo/no_such_user.hpp"
#include "kelvo/stream_failure.hpp"
#include "kelvo/try_again.hpp"

namespace thrower {
void throw_no_such_user(unsigned int user) { throw kelvo::no_such_user(user); }
void throw_try_again() { throw kelvo::try_again(250ul, "Later"); }
void throw_stream_failure() { throw kelvo::stream_failure(); }
}  // namespace thrower
