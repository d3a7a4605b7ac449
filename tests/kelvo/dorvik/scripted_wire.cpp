/*
 * Feeds the codec's read and write callbacks from in-memory bytes. Each callback recovers the wire
 * from its context pointer, rejects any timeout other than 10000 ms with -1, logs its call, and
 * then records or takes bytes.
 */
#include "scripted_wire.hpp"

#include <cstdlib>
#include <cstring>
#include <sstream>

kftp_tcpip_controller scripted_wire::codec()
{
    return kftp_tcpip_controller(this, &read_ack, &read_frame, &write);
}

std::string scripted_wire::written() const
{
    std::string all;
    for (auto const& one : writes)
        all += one;
    return all;
}

int scripted_wire::log(char call)
{
    int const number = static_cast<int>(calls.size());
    calls += call;
    // Calls are numbered from 0 in order. With fail_at 1, a write followed by an acknowledgement
    // read gives 0 for the write and `failure` for the read.
    return number == fail_at ? failure : 0;
}

bool scripted_wire::take(unsigned char* into, std::size_t size)
{
    // Short input takes nothing and leaves `taken` unchanged; the callbacks then return 220.
    if (incoming.size() - taken < size)
        return false;
    std::memcpy(into, incoming.data() + taken, size);
    taken += size;
    return true;
}

int scripted_wire::read_ack(kftp_tcpip::acknowledgement_frame& ack, void* context, int timeout_ms)
{
    auto& wire = *static_cast<scripted_wire*>(context);
    if (timeout_ms != 10000)
        return -1;
    // A failing call returns before taking, so it consumes no input.
    if (auto const result = wire.log('A'))
        return result;
    return wire.take(ack.bytes, 4) ? 0 : 220;
}

int scripted_wire::read_frame(kftp_tcpip::message_frame& frame, void* context, int timeout_ms)
{
    auto& wire = *static_cast<scripted_wire*>(context);
    if (timeout_ms != 10000)
        return -1;
    if (auto const result = wire.log('F'))
        return result;
    if (!wire.take(frame.bytes, 2))
        return 220;
    // A header length of zero still takes two payload bytes.
    auto const length = frame.length() == 0 ? 2 : frame.length();
    return wire.take(frame.payload(), length) ? 0 : 220;
}

int scripted_wire::write(char* bytes, std::size_t length, void* context, int timeout_ms)
{
    auto& wire = *static_cast<scripted_wire*>(context);
    if (timeout_ms != 10000)
        return -1;
    wire.writes.emplace_back(bytes, length);
    return wire.log('W');
}

std::string hex(char const* text)
{
    std::istringstream in(text);
    std::string bytes;
    std::string pair;
    while (in >> pair)
        bytes += static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16));
    return bytes;
}
