#pragma once
#include <functional>
#include <string>

#include "kelvo/core/resend_limit.hpp"

namespace kelvo::core {

// Runs exchange (one send of a request; it returns the device's status code)
// again while asks_again(code) holds, within limit, and returns the first
// code it does not hold for. A device that keeps asking past the limit gets
// kelvo::try_again (traced with the operation's name): the caller holds the
// session all the while, so the wait must end. Exceptions of the exchange
// pass through at once.
int repeat_exchange(std::function<int()> const& exchange, std::function<bool(int)> const& asks_again,
                    std::string const& operation, resend_limit const& limit = resend_limit());

}  // namespace kelvo::core
