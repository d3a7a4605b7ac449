#pragma once
#include <deque>

#include "sim/fault.hpp"

namespace sim {

// The faults a test has scripted, in order: each applies to a number of
// consecutive exchanges, then the next one takes over; when none is left
// the device behaves. Not thread-safe: the device guards it.
class fault_script {
public:
    void add(fault f, unsigned exchanges);
    void clear();
    // The fault for the next exchange (kind none when nothing is scripted).
    fault next();
    bool empty() const { return steps_.empty(); }

private:
    struct step {
        fault what;
        unsigned remaining;
    };
    std::deque<step> steps_;
};

}  // namespace sim
