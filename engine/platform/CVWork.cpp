/*
 * Work is going on exactly while m_token holds a token.
 */
#include "engine/platform/CVWork.h"

namespace zazengine {

CVWork::~CVWork() { End(); }

void CVWork::Begin() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_token) m_token = ns::Activity::begin(m_what);
}

void CVWork::End() {
    // Declared before the lock, so the token is destroyed after m_mutex is released.
    ns::Activity::Token ended;
    std::lock_guard<std::mutex> lock(m_mutex);
    ended = std::move(m_token);
}

bool CVWork::IsGoingOn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return bool(m_token);
}

}  // namespace zazengine
