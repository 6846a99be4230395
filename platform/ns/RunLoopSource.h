// Things a run loop waits on besides timers. A RunLoopSource runs its callback on the loop's thread
// once after signal() (any thread; signal also wakes the loops it is on; several signals before it
// runs give one run). A Port never fires: added to a loop it keeps the loop's mode from being empty.
// A FileDescriptorSource reports read and write readiness of a descriptor it does not own.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ns/Object.h"

namespace ns {

class RunLoop;

class RunLoopSource : public Object {
  public:
    explicit RunLoopSource(std::function<void()> perform) : perform_(std::move(perform)) {}

    void signal();
    bool isSignalled() const { return signalled_.load(); }
    /// Removes the source from every loop; its callback never runs again.
    void invalidate();
    bool isValid() const { return valid_.load(); }

  private:
    friend class RunLoop;
    std::function<void()> perform_;
    std::atomic<bool> signalled_{false};
    std::atomic<bool> valid_{true};
    std::mutex mutex_;
    std::vector<std::weak_ptr<RunLoop>> loops_;
};

class Port final : public RunLoopSource {
  public:
    Port() : RunLoopSource(nullptr) {}
    static Ref<Port> port() { return std::make_shared<Port>(); }
};

class FileDescriptorSource final : public Object {
  public:
    enum Event : int { kRead = 1, kWrite = 2, kError = 4 };
    /// `ready` receives the events that are ready (kError for a hang-up or an error on the
    /// descriptor, together with the events asked for). A closed descriptor invalidates the source.
    using Callback = std::function<void(FileDescriptorSource&, int ready)>;

    FileDescriptorSource(int fd, int events, Callback callback);

    int fd() const { return fd_; }
    int events() const { return events_.load(); }
    /// Changes what is waited for (0: nothing, the source stays on the loop); wakes the loop.
    void setEvents(int events);
    void invalidate();
    bool isValid() const { return valid_.load(); }

  private:
    friend class RunLoop;
    const int fd_;
    std::atomic<int> events_;
    std::atomic<bool> valid_{true};
    Callback callback_;
    std::mutex mutex_;
    std::weak_ptr<RunLoop> loop_;
};

}  // namespace ns
