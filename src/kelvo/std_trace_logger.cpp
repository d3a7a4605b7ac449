/*
 * Writes each trace line to std::clog and flushes after every line.
 */
#include "kelvo/std_trace_logger.hpp"

#include <iostream>

namespace kelvo {

void std_trace_logger::write(std::string const& line) noexcept
{
    std::clog << line << '\n' << std::flush;
}

}  // namespace kelvo
