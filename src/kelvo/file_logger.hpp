#pragma once
#include <fstream>
#include <string>

#include "kelvo/trace_logger.hpp"

namespace kelvo {

// Writes each trace line to a file, flushed as soon as it is written.
class file_logger : public trace_logger {
public:
    file_logger();
    // Opening always empties an existing file; the flag picks the stream mode
    // (out|trunc when set, out when clear).
    file_logger(std::string const& path, bool truncate);
    ~file_logger() override;

    bool open(std::string const& path, bool truncate);
    void close();
    bool is_open() const;
    std::ofstream& stream() const;

    void write(std::string const& line) noexcept override;

private:
    mutable std::ofstream stream_;
};

}  // namespace kelvo
