// A strong reference, taken on the request's thread, to an object that lives on the main thread (a
// delegate, a queue, a progress indicator: usually a screen or a model). When the reference goes away
// off the main thread it is handed to the main thread and let go of there: if the owner let go of
// the object meanwhile, this reference was the last one, and the object (with everything it owns)
// must be destroyed where it lives, never on the network thread. On the main thread it is an
// ordinary reference. Used by the request engine and by the image workers (decodes, disk lookups).
#pragma once

#include <memory>
#include <utility>

#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

template <typename T>
class ZRMainThreadReference {
  public:
    ZRMainThreadReference() = default;
    explicit ZRMainThreadReference(std::shared_ptr<T> object) : object_(std::move(object)) {}
    static ZRMainThreadReference lock(const std::weak_ptr<T>& weak) { return ZRMainThreadReference(weak.lock()); }
    ~ZRMainThreadReference() { reset(); }
    ZRMainThreadReference(const ZRMainThreadReference&) = delete;
    ZRMainThreadReference& operator=(const ZRMainThreadReference&) = delete;
    ZRMainThreadReference(ZRMainThreadReference&& other) noexcept : object_(std::move(other.object_)) {}
    ZRMainThreadReference& operator=(ZRMainThreadReference&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::move(other.object_);
        }
        return *this;
    }

    T* get() const { return object_.get(); }
    T* operator->() const { return object_.get(); }
    explicit operator bool() const { return static_cast<bool>(object_); }

    /// Lets go now: at once on the main thread, otherwise on the main thread's next turn.
    void reset() {
        if (!object_) return;
        if (ns::Thread::isMainThread()) {
            object_.reset();
            return;
        }
        releaseOnMainThread(std::move(object_));
    }

    /// Hands any reference (a field of an object being destroyed off the main thread) to the main
    /// thread to be let go of there.
    template <typename U>
    static void releaseOnMainThread(std::shared_ptr<U> object) {
        if (!object) return;
        if (ns::Thread::isMainThread()) return;  // goes out of scope here, on the main thread
        ns::performOnMainThread([held = std::move(object)]() mutable { held.reset(); }, false);
    }

  private:
    std::shared_ptr<T> object_;
};
