#pragma once

namespace kelvo {

// A user number on a device.
using uint32 = unsigned int;
// A device id or an account's master id.
using uint64 = unsigned long long;

}  // namespace kelvo
