#pragma once
#include <termios.h>

#include <string>

namespace sim {

// Opens the tty at `path` (a pseudo-terminal's slave) as the CDC-ACM driver
// opens a training computer's: exclusively, then made a raw 230,400-baud
// link. `found` gets its settings as they were. Throws std::runtime_error
// when the tty cannot be opened so.
int open_sim_tty(std::string const& path, termios& found);

}  // namespace sim
