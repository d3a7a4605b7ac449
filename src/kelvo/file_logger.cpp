/*
 * Owns one output file stream. write() appends a line and flushes it at once, and a failed open
 * leaves is_open() false, which open() returns.
 */
#include "kelvo/file_logger.hpp"

namespace kelvo {

file_logger::file_logger() = default;

file_logger::file_logger(std::string const& path, bool truncate)
{
    open(path, truncate);
}

file_logger::~file_logger()
{
    if (stream_.is_open())
        stream_.close();
}

bool file_logger::open(std::string const& path, bool truncate)
{
    std::ios_base::openmode const mode = truncate ? std::ios_base::out | std::ios_base::trunc : std::ios_base::out;
    stream_.open(path, mode);
    // Clears leftover state flags only after a successful open; the return value depends on
    // is_open() alone.
    if (stream_.is_open() && !stream_.fail())
        stream_.clear();
    return stream_.is_open();
}

void file_logger::close()
{
    stream_.close();
}

bool file_logger::is_open() const
{
    return stream_.is_open();
}

std::ofstream& file_logger::stream() const
{
    return stream_;
}

void file_logger::write(std::string const& line) noexcept
{
    stream_ << line << '\n' << std::flush;
}

}  // namespace kelvo
