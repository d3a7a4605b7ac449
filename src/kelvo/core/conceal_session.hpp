#pragma once
#include "kelvo/core/query.hpp"

namespace kelvo {
namespace core {

// A device's last link is gone: the session leaves the table, its event
// threads go to the disposer, which then signals the session so that its
// first event threads report the departure. The engine's share of the
// session goes with the disposer's job; whoever lets go last (the job, or
// an event thread still using the session) deletes it.
class conceal_session : public query {
public:
    explicit conceal_session(unsigned long long device_id);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) override;

private:
    unsigned long long const device_id_;
};

}  // namespace core
}  // namespace kelvo
