#pragma once
#include <deque>

#include "sim/fault.hpp"

namespace sim {

// The faults a test has scripted, in order: each applies to a number of
// consecutive exchanges (of those it is aimed at), then the next one takes
// over; when none is left the device behaves. Not thread-safe: the device
// guards it.
class fault_script {
public:
    // Throws std::invalid_argument for a fault aimed at some messages that
    // the framing would have to carry out.
    void add(fault f, unsigned exchanges);
    void clear();
    // The fault for the next exchange, of those aimed at any message (kind
    // none when nothing is scripted).
    fault next();
    // The fault aimed at `message`, for an exchange that next() gave none.
    fault next_for(request const& message);
    bool empty() const { return steps_.empty() && aimed_.empty(); }

private:
    struct step {
        fault what;
        unsigned remaining;
    };
    static fault take(std::deque<step>& steps, std::deque<step>::iterator at);

    std::deque<step> steps_;
    std::deque<step> aimed_;
};

}  // namespace sim
