/*
 * Answers questions about the host: byte order, found once by looking at the first stored byte of
 * a 16-bit 1, and the thread's errno together with its message text.
 */
#include "kelvo/system.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kelvo::system {

bool little_endian()
{
    // Computed once, on the first call. A little-endian host stores the low byte first, so the
    // first byte of 1 reads 1.
    static bool const le = [] {
        std::uint16_t const probe = 1;
        unsigned char first = 0;
        std::memcpy(&first, &probe, 1);
        return first == 1;
    }();
    return le;
}

bool big_endian()
{
    return !little_endian();
}

int last_error()
{
    return errno;
}

std::string& error_message(int error, std::string& text)
{
    char buffer[256] = {};
    // GNU strerror_r: thread-safe, returns the text (possibly not in buffer).
    text = ::strerror_r(error, buffer, sizeof buffer);
    return text;
}

std::string& error_message(std::string& text)
{
    // errno is read before any other call here can change it.
    return error_message(last_error(), text);
}

}  // namespace kelvo::system
