#pragma once
#include <string>

namespace sim {

// A pseudo-terminal pair standing in for a CDC-ACM tty: the host opens the
// slave by its path like a /dev/ttyACM node; the simulated device speaks on
// the master. The pair keeps one slave descriptor of its own open, so that
// the master reads nothing but what the host writes (and no hang-up) before
// the host opens the slave and after it closes it.
class pseudo_terminal {
public:
    pseudo_terminal();
    ~pseudo_terminal();

    pseudo_terminal(pseudo_terminal const&) = delete;
    pseudo_terminal& operator=(pseudo_terminal const&) = delete;

    std::string const& slave_path() const { return slave_path_; }
    // Hands the master over (to a framing, which closes it); -1 afterwards.
    int take_master();

private:
    int master_ = -1;
    int keeper_ = -1;
    std::string slave_path_;
};

}  // namespace sim
