/*
 * Holds serial_port's out-of-line destructor and the termios settings of a training computer's
 * link.
 */
#include "kelvo/usb/serial_port.hpp"

namespace kelvo {
namespace usb {

serial_port::~serial_port() = default;

void make_link_settings(termios& settings)
{
    cfmakeraw(&settings);
    cfsetspeed(&settings, B230400);
    // Size, stop-bit, parity and handshake bits are cleared before CS8 and CRTSCTS are set, so
    // none of the earlier values remain.
    settings.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CS8 | CRTSCTS;
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
}

}  // namespace usb
}  // namespace kelvo
