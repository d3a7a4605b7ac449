#pragma once
#include <chrono>

// The limit of a test's wait for something that is sure to come (a page
// loaded, a process started, an answer, a thread done): a limit for a hang,
// not a timing. It is sized for a loaded two-core machine, where work that
// takes a second alone can take thirty, and it is three times as long in a
// sanitizer build, where the web engine's work is several times slower
// still; a wait that reaches it has hung. A wait that shows something does
// NOT come keeps a short limit of its own.
namespace test_limits {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kSanitizerSlowdown = 3;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
#else
constexpr int kSanitizerSlowdown = 1;
#endif

constexpr int kHangLimitMs = 60000 * kSanitizerSlowdown;
constexpr std::chrono::milliseconds hang_limit{kHangLimitMs};

}  // namespace test_limits
