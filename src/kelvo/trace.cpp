/*
 * Keeps a process-wide set of trace loggers behind one mutex, formats each trace line once and
 * hands it to every logger in the set. Every registry change and every trace takes the same mutex,
 * so no logger receives a line while the set is changing, and lines from different threads do not
 * interleave. The mutex and the set are allocated on the heap and never freed, so traces that run
 * during static destruction still find them.
 */
#include "kelvo/trace.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include "kelvo/std_trace_logger.hpp"

namespace kelvo {

trace_logger::~trace_logger() = default;

namespace {

constexpr std::size_t message_buffer_size = 5120;

std::mutex& trace_mutex()
{
    static auto* mutex = new std::mutex;  // never destroyed: traces may run during exit
    return *mutex;
}

std::set<trace_logger*>& trace_loggers()
{
    static auto* loggers = new std::set<trace_logger*>;
    return *loggers;
}

std::string current_time_text()
{
    std::time_t now = std::time(nullptr);
    // localtime (not _r) is safe here: every caller holds trace_mutex.
    std::tm const* local = std::localtime(&now);
    char text[16] = {};
    // When the local-time lookup fails or the formatted time is empty, the line gets a placeholder
    // time instead.
    if (local == nullptr || std::strftime(text, sizeof text, "%T", local) == 0)
        return "??:??:??";
    return text;
}

}  // namespace

void tracef(char const* file, std::uint32_t line, char const* function, char const* format, ...)
{
    std::lock_guard<std::mutex> lock(trace_mutex());
    auto const& loggers = trace_loggers();
    if (loggers.empty())
        return;

    char message[message_buffer_size];
    std::memset(message, 0, sizeof message);
    va_list args;
    va_start(args, format);
    // A negative result marks a format error. A message that is too long is cut to fit the buffer
    // and is not treated as a failure.
    int const result = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    std::string text = current_time_text();
    text += ' ';
    text += file;
    text += '@';
    text += std::to_string(line);
    text += ' ';
    text += function;
    text += ": ";
    text += result < 0 ? "<tracef failed to format message>" : message;

    for (trace_logger* logger : loggers)
        logger->write(text);
}

void set_trace_logger(trace_logger* logger)
{
    std::lock_guard<std::mutex> lock(trace_mutex());
    // Passing a null logger only empties the registry.
    trace_loggers().clear();
    if (logger != nullptr)
        trace_loggers().insert(logger);
}

void add_trace_logger(trace_logger* logger)
{
    std::lock_guard<std::mutex> lock(trace_mutex());
    if (logger != nullptr)
        trace_loggers().insert(logger);
}

void remove_trace_logger(trace_logger* logger)
{
    std::lock_guard<std::mutex> lock(trace_mutex());
    // Removing a pointer that is not registered does nothing.
    trace_loggers().erase(logger);
}

void clear_trace_loggers()
{
    std::lock_guard<std::mutex> lock(trace_mutex());
    trace_loggers().clear();
}

trace_logger* default_trace_logger()
{
    static std_trace_logger logger;
    return &logger;
}

}  // namespace kelvo
