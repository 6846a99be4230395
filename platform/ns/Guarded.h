// Runs a callback of a run loop, a thread body or a queued operation so that nothing it throws
// crosses into the loop or the thread: the exception is logged to stderr and the caller goes on.
#pragma once

#include <functional>

namespace ns::detail {

void invokeGuarded(const std::function<void()>& fn, const char* what);

}  // namespace ns::detail
