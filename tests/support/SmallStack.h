// Runs a function on a thread of its own with a small stack, the size worker threads get here, so
// that a test shows that deep input neither recurses while it is read nor while it is released.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace td::test {

inline constexpr std::size_t kSmallStack = 256 * 1024;

namespace detail {

inline void runThread(void* (*body)(void*), void* arg, std::size_t stackBytes) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, body, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start a thread");
    pthread_join(thread, nullptr);
}

// What the runtime keeps at the top of a new thread's stack (thread-local storage, which a
// sanitizer makes large enough to enlarge small stacks): the bytes of a stack that code cannot use.
inline std::size_t stackTakenByTheRuntime(std::size_t stackBytes) {
    std::size_t taken = 0;
    auto probe = [](void* out) -> void* {
        char here = 0;
        pthread_attr_t attr;
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &low, &size);
            pthread_attr_destroy(&attr);
        }
        std::size_t usable = low ? static_cast<std::size_t>(&here - static_cast<char*>(low)) : size;
        *static_cast<std::size_t*>(out) = size > usable ? size - usable : 0;
        return nullptr;
    };
    runThread(probe, &taken, stackBytes);
    return taken;
}

}  // namespace detail

/// Runs fn on a thread that leaves `stackBytes` of stack to fn.
inline void runOnSmallStack(const std::function<void()>& fn, std::size_t stackBytes = kSmallStack) {
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    detail::runThread(body, const_cast<std::function<void()>*>(&fn),
                      stackBytes + detail::stackTakenByTheRuntime(stackBytes));
}

}  // namespace td::test
