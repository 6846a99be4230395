/*
 * The lock is the m_locked flag; m_mutex only guards that flag briefly, so Unlock works from any
 * thread.
 */
#include "engine/platform/CVMutex.h"

#include <chrono>

namespace zazengine {

CVMutex::~CVMutex() = default;

int CVMutex::Create(const char16_t*) {
    Unlock();
    return 1;
}

int CVMutex::Lock(int waitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is rechecked at each wakeup, so a spurious one cannot take a held lock.
    if (waitMs < 0) {
        m_cond.wait(lock, [this] { return !m_locked; });
    } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !m_locked; })) {
        return 0;
    }
    m_locked = true;
    return 1;
}

int CVMutex::Unlock() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_locked = false;
    }
    m_cond.notify_one();
    return 1;
}

}  // namespace zazengine
