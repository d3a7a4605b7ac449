// The TCP frame codec against any bytes from the device: the first byte
// picks the operation and the framing, the rest is what the device sends
// (frames and acknowledgements). Every operation must end, and a read may
// never deliver more than the device sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "kelvo/dorvik/kftp_tcpip_controller.hpp"

namespace {

struct device_bytes {
    std::uint8_t const* data;
    std::size_t size;
    std::size_t taken = 0;

    bool take(unsigned char* into, std::size_t count)
    {
        if (size - taken < count)
            return false;
        std::memcpy(into, data + taken, count);
        taken += count;
        return true;
    }
};

int read_ack(kftp_tcpip::acknowledgement_frame& ack, void* context, int)
{
    return static_cast<device_bytes*>(context)->take(ack.bytes, 4) ? 0 : 220;
}

int read_frame(kftp_tcpip::message_frame& frame, void* context, int)
{
    auto& device = *static_cast<device_bytes*>(context);
    if (!device.take(frame.bytes, 2))
        return 220;
    auto const length = frame.length() == 0 ? 2 : frame.length();
    return device.take(frame.payload(), length) ? 0 : 220;
}

int write(char*, std::size_t, void*, int)
{
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    device_bytes device{data + 1, size - 1};
    kftp_tcpip_controller codec(&device, &read_ack, &read_frame, &write);
    codec.set_corrected_protocol((data[0] & 0x80) != 0);
    std::stringstream header;
    header << "header";
    std::stringstream out;
    std::stringstream payload(std::string((data[0] & 0x40) != 0 ? 40000 : 7, 'd'));
    switch (data[0] % 4) {
    case 0: codec.read(header, out); break;
    case 1: codec.write(header, payload); break;
    case 2: codec.query(data[0], payload, out); break;
    default: codec.receive(out); break;
    }
    if (out.str().size() > size)
        __builtin_trap();
    return 0;
}
