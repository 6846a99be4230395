#include "platform/ns/Lock.h"

#include <chrono>
#include <cstdint>

namespace ns {
namespace {

// Locks are built on a mutex and a condition rather than timed mutexes, whose waits the thread
// checker of this compiler cannot follow.
std::chrono::nanoseconds toDuration(double seconds) {
    if (!(seconds > 0)) return std::chrono::nanoseconds(0);
    if (seconds > 1e9) seconds = 1e9;  // "for ever" without overflowing the clock
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

void Lock::lock() {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [&] { return !locked_; });
    locked_ = true;
}

void Lock::unlock() {
    {
        std::lock_guard<std::mutex> g(m_);
        locked_ = false;
    }
    cv_.notify_one();
}

bool Lock::tryLock() {
    std::lock_guard<std::mutex> g(m_);
    if (locked_) return false;
    locked_ = true;
    return true;
}

bool Lock::lockWithin(double seconds) {
    std::unique_lock<std::mutex> lk(m_);
    if (!cv_.wait_for(lk, toDuration(seconds), [&] { return !locked_; })) return false;
    locked_ = true;
    return true;
}

void RecursiveLock::lock() {
    auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [&] { return depth_ == 0 || owner_ == me; });
    owner_ = me;
    ++depth_;
}

void RecursiveLock::unlock() {
    {
        std::lock_guard<std::mutex> g(m_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;  // not ours: ignore
        if (--depth_ > 0) return;
        owner_ = std::thread::id();
    }
    cv_.notify_one();
}

bool RecursiveLock::tryLock() {
    auto me = std::this_thread::get_id();
    std::lock_guard<std::mutex> g(m_);
    if (depth_ > 0 && owner_ != me) return false;
    owner_ = me;
    ++depth_;
    return true;
}

bool RecursiveLock::lockWithin(double seconds) {
    auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lk(m_);
    if (!cv_.wait_for(lk, toDuration(seconds), [&] { return depth_ == 0 || owner_ == me; })) return false;
    owner_ = me;
    ++depth_;
    return true;
}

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
