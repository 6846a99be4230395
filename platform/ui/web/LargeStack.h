// Runs a piece of work on a thread of its own with a large stack and waits for it: parsing and
// layout recurse over the element tree, and a hostile page must not overflow the caller's stack.
// The caller blocks, so the work may use the caller's objects without locks.
#pragma once

#include <cstddef>
#include <functional>

namespace ui {

inline constexpr std::size_t kLayoutStackSize = std::size_t(256) << 20;

/// Runs `work` on a thread with `stackSize` bytes of stack and returns when it is done. Falls back to
/// the calling thread when no such thread can be made. Exceptions from `work` come back to the caller.
void runOnLargeStack(const std::function<void()>& work, std::size_t stackSize = kLayoutStackSize);

}  // namespace ui
