#pragma once
#include <chrono>

// The limit of a test's wait for something that is sure to come (a page
// loaded, a process started, an answer, a thread done): a limit for a hang,
// not a timing. It is sized for a loaded two-core machine, where work that
// takes a second alone can take thirty; a wait that reaches it has hung.
// A wait that shows something does NOT come keeps a short limit of its own.
namespace test_limits {

constexpr int kHangLimitMs = 60000;
constexpr std::chrono::milliseconds hang_limit{kHangLimitMs};

}  // namespace test_limits
