#include "memory_streams.hpp"

#include <cstring>

fixed_output_stream::fixed_output_stream(std::size_t capacity) : std::ostream(nullptr), storage_(capacity, '\0')
{
    // Every page is touched now, not in the first timed run.
    std::memset(storage_.data(), 1, storage_.size());
    rdbuf(&buffer_);
    rewind();
}

void fixed_output_stream::rewind()
{
    buffer_.reset(storage_.data(), storage_.data() + storage_.size());
    clear();
}

std::size_t fixed_output_stream::size() const
{
    return buffer_.written();
}

view_input_stream::view_input_stream(char const* bytes, std::size_t size)
    : std::istream(nullptr), begin_(const_cast<char*>(bytes)), end_(begin_ + size)
{
    // The get area is only read from.
    rdbuf(&buffer_);
    rewind();
}

void view_input_stream::rewind()
{
    buffer_.reset(begin_, end_);
    clear();
}
