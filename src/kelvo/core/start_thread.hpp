#pragma once
#include <functional>
#include <thread>

namespace kelvo {
namespace core {

// What a started thread runs: its body, handed a `ready` to call once its
// set-up is done (calling it again does nothing).
using thread_body = std::function<void(std::function<void()> const& ready)>;

// Starts a thread running `body` and returns it once the body has called
// `ready`, or has returned without calling it: a thread that gave up before
// it was ready never leaves its starter waiting. The starter must hold no
// lock that the body takes before it calls `ready`.
std::thread start_thread(thread_body body);

}  // namespace core
}  // namespace kelvo
