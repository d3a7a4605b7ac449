/*
 * Keeps each trace line written to it in a vector guarded by a mutex. It registers with the trace
 * system at construction when asked to, and unregisters at destruction either way. The query
 * methods work on a locked copy of the lines, so they can run while other threads keep writing.
 */
#include "support/capturing_logger.hpp"

#include "kelvo/trace.hpp"

capturing_logger::capturing_logger(bool register_now)
{
    if (register_now)
        kelvo::add_trace_logger(this);
}

capturing_logger::~capturing_logger()
{
    kelvo::remove_trace_logger(this);
}

void capturing_logger::write(std::string const& line) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
}

std::vector<std::string> capturing_logger::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> capturing_logger::lines_without_time() const
{
    std::vector<std::string> result;
    // Drops the first nine characters, the eight of "HH:MM:SS" and the space after them. A line of
    // nine characters or fewer is kept whole.
    for (auto const& line : lines())
        result.push_back(line.size() > 9 ? line.substr(9) : line);
    return result;
}

bool capturing_logger::contains(std::string const& text) const
{
    for (auto const& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void capturing_logger::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}
