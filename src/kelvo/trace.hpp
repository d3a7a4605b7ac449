#pragma once
#include <cstdint>

#include "kelvo/trace_logger.hpp"

namespace kelvo {

// Formats one trace line ("HH:MM:SS file@line function: message") and hands
// it to every registered logger in ascending pointer order. With no logger
// registered nothing is formatted. Messages are cut to 5,119 characters.
void tracef(char const* file, std::uint32_t line, char const* function, char const* format, ...)
    __attribute__((format(printf, 4, 5)));

void set_trace_logger(trace_logger* logger);
void add_trace_logger(trace_logger* logger);
void remove_trace_logger(trace_logger* logger);
void clear_trace_loggers();

// The process-wide logger writing to std::clog; calling this registers nothing.
trace_logger* default_trace_logger();

}  // namespace kelvo
