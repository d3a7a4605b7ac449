#pragma once
#include <map>
#include <set>
#include <thread>

#include "kelvo/core/driver.hpp"

namespace kelvo {
class listener;

namespace core {
class session;

// The engine's tables, handed to every message it processes. Only the
// engine thread reads or writes them.
using listeners = std::map<kelvo::listener*, std::set<std::thread*>>;
using sessions = std::map<unsigned long long, session*>;

// Anything queued for the engine thread. The poster creates it with new; the
// queue owns it and the engine thread deletes it after processing.
class message {
public:
    message() = default;
    message(message const&) = delete;
    message& operator=(message const&) = delete;
    virtual ~message();

    virtual void process(drivers& drivers, listeners& listeners, sessions& sessions) = 0;
};

}  // namespace core
}  // namespace kelvo
