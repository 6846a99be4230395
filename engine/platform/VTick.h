// The engine's millisecond tick: a monotonic clock cut to 32 bits (it wraps about every 49.7 days), with
// a hook through which tests drive it. Any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace zazengine {

uint32_t VGetTickCount();
/// Installs a tick source (an empty function restores the monotonic clock).
void VSetTickSource(std::function<uint32_t()> source);

}  // namespace zazengine
