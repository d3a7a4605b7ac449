/*
 * Opens a pseudo-terminal master, unlocks its slave and keeps one slave descriptor open for the
 * pair's lifetime. The master can be handed out once.
 */
#include "sim/pseudo_terminal.hpp"

#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace sim {

pseudo_terminal::pseudo_terminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slave_path_ = name;
    keeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper_ < 0)
        throw std::runtime_error("pseudo-terminal slave cannot be opened");
}

pseudo_terminal::~pseudo_terminal()
{
    for (int fd : {master_, keeper_})
        if (fd >= 0)
            ::close(fd);
}

int pseudo_terminal::take_master()
{
    int const taken = master_;
    // Set to -1 so the destructor does not close a descriptor the taker now owns.
    master_ = -1;
    return taken;
}

}  // namespace sim
