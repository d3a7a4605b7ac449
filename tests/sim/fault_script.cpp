#include "sim/fault_script.hpp"

namespace sim {

void fault_script::add(fault f, unsigned exchanges)
{
    if (exchanges > 0)
        steps_.push_back(step{std::move(f), exchanges});
}

void fault_script::clear()
{
    steps_.clear();
}

fault fault_script::next()
{
    if (steps_.empty())
        return fault{};
    auto const result = steps_.front().what;
    if (--steps_.front().remaining == 0)
        steps_.pop_front();
    return result;
}

}  // namespace sim
