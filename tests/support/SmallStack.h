// Runs a function on a thread of its own with a small stack, the size worker threads get here, so
// that a test shows that deep input neither recurses while it is read nor while it is released.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace td::test {

inline constexpr std::size_t kSmallStack = 256 * 1024;

inline void runOnSmallStack(const std::function<void()>& fn, std::size_t stackBytes = kSmallStack) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    int rc = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
}

}  // namespace td::test
