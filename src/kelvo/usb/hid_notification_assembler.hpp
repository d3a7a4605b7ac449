#pragma once
#include <functional>
#include <sstream>

#include "kelvo/usb/hid_report.hpp"

namespace kelvo {
namespace usb {

// Collects one device notification from its frames: the first frame
// (bit 1 set, counter 0, the id in byte 3, parameters from byte 4), then
// continuation frames while bit 0 is set, the last one ending in a footer
// byte. Notification frames are never acknowledged.
class hid_notification_assembler {
public:
    // Reads a further frame; 0 or the errno value of the failed read.
    using next_frame = std::function<int(hid_report&)>;

    // Assembles the notification that `first` begins into `params` and its
    // id into `id`. A malformed notification is traced and leaves `params`
    // failed. Returns 0, or the error of a continuation read (the
    // notification is then lost and `params` failed as well).
    static int assemble(hid_report const& first, next_frame const& next, int& id, std::stringstream& params);

private:
    // Appends the parameters of a last frame or traces why the
    // notification is dropped; false when dropped.
    static bool finish(hid_report const& last, unsigned start, std::stringstream& params);
};

}  // namespace usb
}  // namespace kelvo
