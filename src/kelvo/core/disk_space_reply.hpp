#pragma once
#include "kelvo/disk_space.hpp"

namespace protocol {
class PbKFtpDiskSpaceResult;
}

namespace kelvo::core {

// The disk space that a device's free-space or clean-up reply describes.
// Counts that describe no disk throw kelvo::bad_response ("Disk space
// information out of range."): no fragments at all, more free fragments
// than fragments, fragments of 0 bytes, or a size beyond 64 bits. So no
// caller ever sees a rate that is not a number or a wrapped byte count.
kelvo::disk_space disk_space_of(protocol::PbKFtpDiskSpaceResult const& reply);

}  // namespace kelvo::core
