/*
 * Checks a disk-space reply before building a disk_space from it.
 */
#include "kelvo/core/disk_space_reply.hpp"

#include <cstdint>
#include <limits>

#include "kelvo/bad_response.hpp"
#include "kftp_response.pb.h"

namespace kelvo::core {

kelvo::disk_space disk_space_of(protocol::PbKFtpDiskSpaceResult const& reply)
{
    auto const size = reply.fragment_size();
    auto const total = reply.total_fragments();
    // size > 0 is tested before the division, and total <= max / size proves that total * size
    // fits in 64 bits without computing it.
    bool const describes_a_disk = size > 0 && total > 0 && reply.free_fragments() <= total &&
                                  total <= std::numeric_limits<std::uint64_t>::max() / size;
    if (!describes_a_disk)
        throw bad_response("Disk space information out of range.");
    return kelvo::disk_space(size, total, reply.free_fragments());
}

}  // namespace kelvo::core
