/*
 * Tests host byte order and errno text in kelvo::system, and kelvo::text::translate, which appends
 * a converted copy of its source to the destination and returns that destination.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "kelvo/system.hpp"
#include "kelvo/text.hpp"

TEST(system, byte_order_and_errors)
{
    EXPECT_TRUE(kelvo::system::little_endian());  // x86-64 and arm64 hosts
    EXPECT_FALSE(kelvo::system::big_endian());

    std::string text = "old";
    // Code 2 is expected to give ENOENT's text, replacing "old", in the same string that is
    // returned.
    EXPECT_EQ(&kelvo::system::error_message(2, text), &text);
    EXPECT_EQ(text, std::strerror(ENOENT));

    errno = EACCES;
    EXPECT_EQ(kelvo::system::last_error(), EACCES);
    EXPECT_EQ(kelvo::system::error_message(text), std::strerror(EACCES));
}

TEST(text, translate_appends)
{
    std::string narrow = "x";
    std::wstring const wide = std::wstring(L"Ab") + wchar_t(0x0141);
    EXPECT_EQ(&kelvo::text::translate(wide, narrow), &narrow);
    // The character 0x0141 comes out as its low byte 0x41, so the result is "xAbA".
    EXPECT_EQ(narrow, "xAb\x41");

    EXPECT_EQ(kelvo::text::translate(std::string("yz"), narrow), "xAbAyz");
    EXPECT_EQ(kelvo::text::translate(std::string(), narrow), "xAbAyz");

    std::wstring wdest = L"a";
    EXPECT_EQ(kelvo::text::translate(std::wstring(L"b"), wdest), L"ab");
}
