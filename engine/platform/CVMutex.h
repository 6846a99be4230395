// The engine's lock: not re-entrant (a second Lock by the holder waits for ever), and any thread may
// Unlock. Waiters block on a condition variable instead of polling every 10 ms: the same exclusion
// without the latency.
#pragma once

#include <condition_variable>
#include <mutex>

namespace zazengine {

class CVMutex {
  public:
    CVMutex() = default;
    virtual ~CVMutex();
    CVMutex(const CVMutex&) = delete;
    CVMutex& operator=(const CVMutex&) = delete;

    /// Frees the lock; the name is not used.
    int Create(const char16_t* name = nullptr);
    /// wait -1: until free. wait >= 0: at most that many milliseconds; 0 when still held. 1 when taken.
    int Lock(int waitMs = -1);
    int Unlock();

  private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_locked = false;
};

}  // namespace zazengine
