#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "kelvo/core/connection.hpp"

// A link and a bare client on the same simulated device, both able to read
// `read_path` (which holds `content`) and to write `written_path`.
struct transfer_pair {
    kelvo::core::connection& link;
    // GET into a buffer: the size read.
    std::function<std::size_t(std::string const& path, char* into, std::size_t capacity)> bare_read;
    std::function<void(std::string const& path, char const* bytes, std::size_t size)> bare_write;
    // The reports (or frames) the bare client has exchanged so far; empty
    // where they are not counted.
    std::function<std::size_t()> bare_exchanged;
    // Empties what the simulated device keeps of each transfer.
    std::function<void()> forget;
    std::string const& content;
    std::string read_path;
    std::string written_path;
    // What `bare_exchanged` counts ("report", "frame").
    char const* unit = "report";
};

// Reads and writes the content through the link and through the bare
// client, interleaved (see run_interleaved; "ROUNDS [WARM_UPS [CASE]]" on
// the command line), from memory set aside beforehand, clearing the
// device's record after every transfer; prints the load average, the
// times, the ratios library / bare and, where the bare client counts them,
// the time per report. Returns the exit status.
int compare_transfers(int argc, char** argv, transfer_pair const& pair);
