// The greeting parser on any line the link can read (at most 255 bytes).
#include <cstddef>
#include <cstdint>
#include <string>

#include "kelvo/dorvik/kftp_greeting.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 255)
        return 0;
    std::string line(reinterpret_cast<char const*>(data), size);
    if (auto const greeting = kelvo::dorvik::parse_greeting(line)) {
        if (greeting->device_id == 0 || greeting->server_version.is_uninitialized())
            __builtin_trap();
    }
    return 0;
}
