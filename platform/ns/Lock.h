// Locks of the platform: a plain lock, a recursive lock, a condition (a lock with signalling), and
// synchronized(obj, fn), which runs fn holding a recursive lock picked by the object's address from
// a fixed table (two objects may share one lock; that only serialises them more). Waits are real time.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ns {

/// Lock and RecursiveLock can also be waited for with a time limit (lockWithin).
class Lock {
  public:
    void lock();
    void unlock();
    bool tryLock();
    /// Waits at most `seconds` (real time) for the lock.
    bool lockWithin(double seconds);
    std::string name;

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool locked_ = false;
};

class RecursiveLock {
  public:
    void lock();
    void unlock();
    bool tryLock();
    bool lockWithin(double seconds);
    std::string name;

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::thread::id owner_{};
    int depth_ = 0;
};

/// A lock with a condition: lock(), then wait() (releases and reacquires) until signalled; signal()
/// and broadcast() are called holding the lock. Waits may wake spuriously: test the predicate.
class Condition {
  public:
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    void wait();
    /// False when `seconds` (real time) passed without a signal.
    bool waitFor(double seconds);
    void signal() { cv_.notify_one(); }
    void broadcast() { cv_.notify_all(); }
    std::string name;

  private:
    std::mutex m_;
    std::condition_variable_any cv_;
};

namespace detail {
std::recursive_mutex& lockForAddress(const void* p);
}

/// Runs fn holding the object's lock (recursive: fn may synchronize on the same object again).
template <class F>
auto synchronized(const void* object, F&& fn) -> decltype(fn()) {
    std::lock_guard<std::recursive_mutex> g(detail::lockForAddress(object));
    return fn();
}
template <class T, class F>
auto synchronized(const std::shared_ptr<T>& object, F&& fn) -> decltype(fn()) {
    return synchronized(static_cast<const void*>(object.get()), std::forward<F>(fn));
}

}  // namespace ns
