#include "platform/ns/Lock.h"

#include <chrono>
#include <cstdint>

namespace ns {
namespace {

std::chrono::nanoseconds toDuration(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    if (seconds > 1e9) seconds = 1e9;  // "for ever" without overflowing the clock
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

bool Lock::lockWithin(double seconds) { return m_.try_lock_for(toDuration(seconds)); }

bool RecursiveLock::lockWithin(double seconds) { return m_.try_lock_for(toDuration(seconds)); }

void Condition::wait() { cv_.wait(m_); }

bool Condition::waitFor(double seconds) { return cv_.wait_for(m_, toDuration(seconds)) == std::cv_status::no_timeout; }

namespace detail {

std::recursive_mutex& lockForAddress(const void* p) {
    // Never destroyed: threads still running at exit may hold one.
    static auto* table = new std::recursive_mutex[64];
    auto a = reinterpret_cast<std::uintptr_t>(p);
    return table[((a >> 4) ^ (a >> 10)) & 63];
}

}  // namespace detail
}  // namespace ns
