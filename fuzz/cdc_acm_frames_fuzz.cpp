// libFuzzer target: device bytes as the CDC-ACM frame reader takes them.
// The input arrives on a socket pair standing in for the tty (and then the
// end of the stream); it is read first as a response, then whatever is
// left as notifications, until the reader gives up.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include "kelvo/exception.hpp"
#include "kelvo/usb/cdc_acm_wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // What fits the socket's buffer at once.
    if (size > 65536)
        return 0;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    if (size > 0 && write(ends[1], data, size) != ssize_t(size)) {
        close(ends[0]);
        close(ends[1]);
        return 0;
    }
    shutdown(ends[1], SHUT_WR);
    std::atomic<int> cancel{0};
    std::size_t notifications = 0;
    kelvo::usb::cdc_acm_wire wire(
        ends[0], cancel, [&](int, std::stringstream&) { ++notifications; }, std::chrono::milliseconds(10));
    try {
        std::stringstream out;
        wire.receive(out);
        for (;;)
            wire.read_notification();
    } catch (kelvo::exception const&) {
    }
    close(ends[0]);
    close(ends[1]);
    return 0;
}
