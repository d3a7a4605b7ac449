#pragma once

namespace kelvo {
namespace dorvik {
class kftp_client;

// Identifies the device behind a freshly started link (after
// start_client): by its greeting, which also chooses the framing of write
// requests, or, when the device sends none in time, by the device id of its
// "/DEVICE.BPB" (the framing stays uncorrected). Sets the link's device id
// and answers true when the device was identified. Failures of the
// "/DEVICE.BPB" read pass through as exceptions.
bool identify_device(kftp_client& client);

}  // namespace dorvik
}  // namespace kelvo
