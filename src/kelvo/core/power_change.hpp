#pragma once
#include <condition_variable>
#include <mutex>

#include "kelvo/core/message.hpp"

namespace kelvo {
namespace core {

// A change of the drivers around system sleep, requested by the power
// driver, which holds `m` until it waits on `c`: the change runs with `m`
// locked and ends with one notification of `c`.
class power_change : public message {
public:
    power_change(std::mutex& m, std::condition_variable& c);
    void process(drivers& drivers, listeners& listeners, sessions& sessions) final;

protected:
    virtual void change(drivers& drivers) = 0;

private:
    std::mutex& mutex_;
    std::condition_variable& condition_;
};

}  // namespace core
}  // namespace kelvo
