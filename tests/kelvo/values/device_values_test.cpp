/*
 * Checks the plain value types: disk_space's byte counts and rates computed from fragment size,
 * total and free fragments, battery_status with its optional charging flag, and device_info's
 * model, three versions and product strings. Each test builds values directly and reads them back
 * through accessors, conversions, copies and assignments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "kelvo/battery_status.hpp"
#include "kelvo/device_info.hpp"
#include "kelvo/disk_space.hpp"

namespace {

TEST(disk_space, partly_used_disk)
{
    // Free bytes are 4096 × 250 = 1024000 and allocated bytes 4096 × (1000 − 250) = 3072000; the
    // bool conversion reports fullness, so a disk with free space converts to false.
    kelvo::disk_space const space(4096, 1000, 250);
    EXPECT_EQ(space.bytes_free(), 1024000u);
    EXPECT_EQ(static_cast<std::uint64_t>(space), 1024000u);
    EXPECT_EQ(space.bytes_allocated(), 3072000u);
    EXPECT_FLOAT_EQ(space.free_rate(), 0.25f);
    EXPECT_FLOAT_EQ(space.usage_rate(), 0.75f);
    EXPECT_FALSE(space.full());
    EXPECT_FALSE(static_cast<bool>(space));
    EXPECT_TRUE(!space);
}

TEST(disk_space, no_free_fragment_is_full)
{
    kelvo::disk_space const space(4096, 1000, 0);
    EXPECT_TRUE(space.full());
    EXPECT_TRUE(static_cast<bool>(space));
    EXPECT_FALSE(!space);
    EXPECT_EQ(space.bytes_free(), 0u);
    EXPECT_FLOAT_EQ(space.usage_rate(), 1.0f);
}

TEST(disk_space, empty_total_gives_nan_or_infinity)
{
    // A default disk has no fragments, so it counts as full and both rates are 0/0, which is NaN;
    // 3 free of 0 total divides by zero into infinity.
    kelvo::disk_space const none;
    EXPECT_TRUE(none.full());
    EXPECT_TRUE(std::isnan(none.free_rate()));
    EXPECT_TRUE(std::isnan(none.usage_rate()));
    kelvo::disk_space const free_without_total(512, 0, 3);
    EXPECT_TRUE(std::isinf(free_without_total.free_rate()));
}

TEST(disk_space, products_are_64_bit_and_wrap)
{
    std::uint32_t const largest_fragment = std::numeric_limits<std::uint32_t>::max();
    // 0xFFFFFFFF × 2^32 only comes out whole because the product is taken in 64 bits.
    kelvo::disk_space const large(largest_fragment, 1ull << 33, 1ull << 32);
    EXPECT_EQ(large.bytes_free(), std::uint64_t{largest_fragment} << 32);
    // Allocated is 2 × (1 − 3); the difference wraps to 2^64 − 2 and doubling wraps again to 2^64
    // − 4, the maximum minus 3.
    kelvo::disk_space const inconsistent(2, 1, 3);
    EXPECT_EQ(inconsistent.bytes_allocated(), std::numeric_limits<std::uint64_t>::max() - 3);
}

TEST(disk_space, setters_replace_one_field)
{
    kelvo::disk_space space;
    space.fragment_size(8);
    space.total_fragments(10);
    space.free_fragments(4);
    kelvo::disk_space copy;
    copy = space;
    EXPECT_EQ(copy.fragment_size(), 8u);
    EXPECT_EQ(copy.total_fragments(), 10u);
    EXPECT_EQ(copy.free_fragments(), 4u);
    // 8 × (10 − 4) = 48 shows all three set values survived the copy.
    EXPECT_EQ(copy.bytes_allocated(), 48u);
}

TEST(battery_status, charging_flag_is_optional)
{
    // The ratio is the percent over 100, so 100 gives 1.0 and 57 gives 0.57; without a second
    // argument has_charging is false and is_charging reads false.
    kelvo::battery_status const plain(100);
    EXPECT_FLOAT_EQ(plain.ratio(), 1.0f);
    EXPECT_FALSE(plain.has_charging());
    EXPECT_FALSE(plain.is_charging());

    kelvo::battery_status const not_charging(100, false);
    EXPECT_TRUE(not_charging.has_charging());
    EXPECT_FALSE(not_charging.is_charging());

    kelvo::battery_status const charging(57, true);
    EXPECT_TRUE(charging.is_charging());
    EXPECT_EQ(static_cast<int>(charging), 57);
    EXPECT_FLOAT_EQ(static_cast<float>(charging), 0.57f);

    kelvo::battery_status const none;
    EXPECT_EQ(none.percent(), 0);
    EXPECT_FALSE(none.has_charging());
}

TEST(battery_status, copies_own_their_flag)
{
    // The original is destroyed before the copies are read, so each copy must hold its own
    // charging flag rather than share the original's; self-assignment must leave the percent
    // unchanged.
    auto original = std::make_unique<kelvo::battery_status>(80, true);
    kelvo::battery_status const copied(*original);
    kelvo::battery_status assigned(5);
    assigned = *original;
    original.reset();
    EXPECT_TRUE(copied.is_charging());
    EXPECT_TRUE(assigned.is_charging());
    EXPECT_EQ(assigned.percent(), 80);

    // Assigning a status without a flag clears the flag the target had.
    assigned = kelvo::battery_status(3);
    EXPECT_FALSE(assigned.has_charging());
    kelvo::battery_status& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.percent(), 3);
}

TEST(device_info, default_has_uninitialized_versions)
{
    kelvo::device_info const info;
    EXPECT_EQ(info.model(), "");
    EXPECT_TRUE(info.bootloader().is_uninitialized());
    EXPECT_TRUE(info.platform().is_uninitialized());
    EXPECT_TRUE(info.firmware().is_uninitialized());
    EXPECT_EQ(info.product_color(), "");
    EXPECT_EQ(info.product_design(), "");
}

TEST(device_info, fields_in_order_and_setters)
{
    // Arguments run model, bootloader, platform, firmware, color, design; setters then replace
    // single fields before a copy is checked.
    kelvo::device_info info("M400", kelvo::version(1, 0, 2), kelvo::version(2, 1, 0),
                            kelvo::version(1, 7, 12), "black", "sport");
    EXPECT_EQ(info.model(), "M400");
    EXPECT_EQ(info.bootloader().string(), "1.0.2");
    EXPECT_EQ(info.platform().string(), "2.1.0");
    EXPECT_EQ(info.firmware().string(), "1.7.12");
    EXPECT_EQ(info.product_color(), "black");
    EXPECT_EQ(info.product_design(), "sport");

    info.firmware(kelvo::version(1, 8, 0));
    info.model("V800");
    kelvo::device_info copy;
    copy = info;
    EXPECT_EQ(copy.firmware().string(), "1.8.0");
    EXPECT_EQ(copy.model(), "V800");
}

}  // namespace
