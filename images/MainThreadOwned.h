// A shared object that is always destroyed on the main thread, whole and at once: when its last
// reference goes on another thread (a worker that let go of its work item after the main thread had
// run the answer), it is handed to the main thread and destroyed there with everything it holds.
#pragma once

#include <memory>
#include <utility>

#include "net/ZRMainThreadReference.h"

template <typename T, typename... Args>
std::shared_ptr<T> makeMainThreadOwned(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* object) {
        ZRMainThreadReference<T>::releaseOnMainThread(std::shared_ptr<T>(object));
    });
}
