/*
 * Turns a user number into the folder "/U/<user>" and reports that folder as a missing path,
 * keeping the number for user_id(). Constructors without a user leave the number at 0.
 */
#include "kelvo/no_such_user.hpp"

#include "kelvo/trace.hpp"

namespace kelvo {

std::string user_id2home_dir(unsigned int user)
{
    // For user 3 this gives "/U/3".
    return "/U/" + std::to_string(user);
}

namespace {

void trace_warning(char const* function)
{
    tracef("src/kelvo/no_such_user", __LINE__, function, "%s", "WARNING: User identifier not specified!");
}

}  // namespace

// The base's default constructor has already traced its own warning, so two warnings are logged;
// the cause constructor below also logs two.
no_such_user::no_such_user()
{
    trace_warning("kelvo::no_such_user::no_such_user()");
}

no_such_user::no_such_user(unsigned int user)
    : no_such_file_or_directory(user_id2home_dir(user)), user_(user)
{}

no_such_user::no_such_user(std::exception const& cause)
    : no_such_file_or_directory(cause)
{
    trace_warning("kelvo::no_such_user::no_such_user(const std::exception &)");
}

no_such_user::no_such_user(unsigned int user, std::exception const& cause)
    : no_such_file_or_directory(user_id2home_dir(user), cause), user_(user)
{}

no_such_user::~no_such_user() = default;

unsigned int no_such_user::user_id() const
{
    return user_;
}

}  // namespace kelvo
