#pragma once
#include <cstddef>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

// Streams over memory set aside once, so that a timed transfer neither
// grows a string nor touches fresh pages.

// Writes into a buffer of fixed capacity; rewind() starts it over.
class fixed_output_stream : public std::ostream {
public:
    explicit fixed_output_stream(std::size_t capacity);
    void rewind();
    std::size_t size() const;
    char const* data() const { return storage_.data(); }

private:
    struct buffer : std::streambuf {
        void reset(char* begin, char* end) { setp(begin, end); }
        std::size_t written() const { return static_cast<std::size_t>(pptr() - pbase()); }
    };
    std::string storage_;
    buffer buffer_;
};

// Reads bytes that live elsewhere, without copying them first; rewind()
// starts it over.
class view_input_stream : public std::istream {
public:
    view_input_stream(char const* bytes, std::size_t size);
    void rewind();

private:
    struct buffer : std::streambuf {
        void reset(char* begin, char* end) { setg(begin, begin, end); }
    };
    char* begin_;
    char* end_;
    buffer buffer_;
};
