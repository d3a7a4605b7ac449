/*
 * Feeds disk_space_of protocol replies built from a table of fragment size, total and free counts.
 * Each row must either throw bad_response with its fixed message or yield a space object that
 * carries the same counts, with a free rate between 0 and 1. Rejected rows cover zero totals, free
 * above total, zero-byte fragments and sizes past 64 bits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "kelvo/bad_response.hpp"
#include "kelvo/core/disk_space_reply.hpp"
#include "kftp_response.pb.h"

namespace {

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

TEST(DiskSpaceReply, CountsThatDescribeNoDiskAreABadResponse)
{
    struct reply_case {
        char const* label;
        std::uint32_t fragment_size;
        std::uint64_t total;
        std::uint64_t free;
        bool accepted;
    };
    // With most = 2^64-1, the accepted edge 2 * (most/2) is most-1 and fits, while 4096 *
    // (most/4096 + 1) exceeds most.
    reply_case const cases[] = {
        {"usual disk", 4096, 1000, 250, true},
        {"full disk", 4096, 1000, 0, true},
        {"empty disk", 512, 1000, 1000, true},
        {"largest size that fits 64 bits", 2, most / 2, 0, true},
        {"no fragments", 4096, 0, 0, false},
        {"free fragments without fragments", 4096, 0, 5, false},
        {"more free than there are", 4096, 1000, 1001, false},
        {"fragments of no bytes", 0, 1000, 10, false},
        {"size beyond 64 bits", 4096, most / 4096 + 1, 0, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        protocol::PbKFtpDiskSpaceResult reply;
        reply.set_fragment_size(c.fragment_size);
        reply.set_total_fragments(c.total);
        reply.set_free_fragments(c.free);
        // A rejected row must throw exactly bad_response; any other exception leaves the loop and
        // fails the test.
        if (!c.accepted) {
            try {
                kelvo::core::disk_space_of(reply);
                ADD_FAILURE() << "accepted";
            } catch (kelvo::bad_response const& thrown) {
                EXPECT_STREQ(thrown.what(), "Bad response: Disk space information out of range..");
            }
            continue;
        }
        auto const space = kelvo::core::disk_space_of(reply);
        EXPECT_EQ(space.fragment_size(), c.fragment_size);
        EXPECT_EQ(space.total_fragments(), c.total);
        EXPECT_EQ(space.free_fragments(), c.free);
        EXPECT_GE(space.free_rate(), 0.0f);
        EXPECT_LE(space.free_rate(), 1.0f);
        EXPECT_LE(space.bytes_allocated(), std::uint64_t(c.fragment_size) * c.total);
    }
}

}  // namespace
