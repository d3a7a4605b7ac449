/*
 * Repeats a device exchange while its code asks for another send, bounded by a count of sends and
 * a time span, and then gives up with try_again.
 */
#include "kelvo/core/repeat_exchange.hpp"

#include "kelvo/trace.hpp"
#include "kelvo/try_again.hpp"

namespace kelvo::core {

int repeat_exchange(std::function<int()> const& exchange, std::function<bool(int)> const& asks_again,
                    std::string const& operation, resend_limit const& limit)
{
    auto const first = limit.now();
    for (unsigned int sent = 1;; ++sent) {
        int const code = exchange();
        if (!asks_again(code))
            return code;
        // With tries 3 the third code that still asks again throws, with no pause after it; the
        // span counts from before the first send.
        if (sent >= limit.tries || limit.now() - first >= limit.span) {
            tracef("src/kelvo/core/repeat_exchange", __LINE__,
                   "int kelvo::core::repeat_exchange(const std::function<int ()> &, "
                   "const std::function<bool (int)> &, const std::string &, const kelvo::core::resend_limit &)",
                   "%s: the device still answers %d after %u sends; giving up.", operation.c_str(), code, sent);
            throw try_again();
        }
        limit.sleep(limit.pause);
    }
}

}  // namespace kelvo::core
