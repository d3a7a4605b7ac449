/*
 * Wraps a tcp_stream_pair and forwards each read and write to it. After a read that got bytes, and
 * after every write whether or not it succeeded, it passes a copy of those bytes to the matching
 * point in pauses_, which the caller owns.
 */
#include "hooked_stream_pair.hpp"

hooked_stream_pair::hooked_stream_pair(std::unique_ptr<tcp_stream_pair> inner, points& pauses)
    : inner_(std::move(inner)), pauses_(pauses)
{
}

long hooked_stream_pair::read(void* into, std::size_t size, int wait_ms)
{
    auto const count = inner_->read(into, size, wait_ms);
    if (count > 0)
        pauses_.after_read.pass(std::string(static_cast<char const*>(into), static_cast<std::size_t>(count)));
    return count;
}

bool hooked_stream_pair::write(void const* bytes, std::size_t size, int wait_ms)
{
    bool const written = inner_->write(bytes, size, wait_ms);
    pauses_.after_write.pass(std::string(static_cast<char const*>(bytes), size));
    return written;
}
