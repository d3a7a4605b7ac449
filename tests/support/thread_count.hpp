#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <set>

#include "support/hang_limit.hpp"

// The number of threads of this process, from /proc/self/task.
std::size_t thread_count();
// Waits (at most `limit`) until the process has at most `count` threads;
// a thread that has been joined may take a moment to leave the list.
bool wait_for_thread_count(std::size_t count, std::chrono::milliseconds limit = test_limits::hang_limit);
// The ids of this process's threads (as gettid() gives them).
std::set<long> thread_ids();
// Waits (at most `limit`) until at least `count` of `threads` have ended.
// Unlike a count of all threads, threads that start meanwhile (a library's
// own, started lazily or late under load) do not hide one that ended.
bool wait_until_ended(std::set<long> const& threads, std::size_t count,
                      std::chrono::milliseconds limit = test_limits::hang_limit);
// Runs `work` on a thread of its own and reports whether it returned within
// `limit`. A thread that did not is left running (the test has failed).
bool finishes_within(std::function<void()> work, std::chrono::milliseconds limit = test_limits::hang_limit);
