#include <gtest/gtest.h>

#include <stdexcept>

#include "kelvo/exceptions.hpp"
#include "thrower/thrower.hpp"

// The classes are thrown in another shared object and caught here by their
// bases, which needs one set of type information per process.
TEST(exception_boundary, caught_by_bases_across_shared_objects)
{
    try {
        thrower::throw_no_such_user(3);
        FAIL();
    } catch (kelvo::host_error const& e) {
        auto const* user = dynamic_cast<kelvo::no_such_user const*>(&e);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->user_id(), 3u);
        EXPECT_STREQ(e.std_base().what(), "Path '/U/3' do not exists.");
    }
    try {
        thrower::throw_no_such_user(3);
        FAIL();
    } catch (std::runtime_error const& e) {
        EXPECT_NE(dynamic_cast<kelvo::not_existing const*>(&e), nullptr);
    }
    try {
        thrower::throw_try_again();
        FAIL();
    } catch (kelvo::device_busy const& e) {
        EXPECT_STREQ(e.what(), "Later");
    }
    try {
        thrower::throw_stream_failure();
        FAIL();
    } catch (kelvo::exception const& e) {
        EXPECT_NE(dynamic_cast<std::ios_base::failure const*>(&e), nullptr);
    }
}
