#include "kelvo/usb/engine_poster.hpp"

namespace kelvo {
namespace usb {

engine_poster::~engine_poster() = default;

}  // namespace usb
}  // namespace kelvo
