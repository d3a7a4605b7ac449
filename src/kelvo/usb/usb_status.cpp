#include "kelvo/usb/usb_status.hpp"

#include "kelvo/core/status_codes.hpp"
#include "kelvo/unidentified_device_error.hpp"

namespace kelvo {
namespace usb {

void handle_error(int status, std::string const& path, std::string const& operation)
{
    if (status == 0)
        throw unidentified_device_error("Expected non-zero error code.");
    // The USB table asks nothing of a user number: NO_SUCH_USER names user 0.
    core::handle_error(status, path, operation, 0);
}

}  // namespace usb
}  // namespace kelvo
