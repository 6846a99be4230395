/*
 * Records a source's change in its flags first, then tells the loops holding it. Loop pointers are
 * copied or taken under mutex_, and the loops are called only after its release. They are held
 * weakly, so a loop already gone is skipped.
 */
#include "platform/ns/RunLoopSource.h"

#include "platform/ns/RunLoop.h"

namespace ns {

void RunLoopSource::signal() {
    if (!valid_.load()) return;
    // Set before any wake, so a woken loop finds it.
    signalled_.store(true);
    // Nearly always on one loop: that one is woken with no copy of the list.
    std::shared_ptr<RunLoop> first;
    std::vector<std::weak_ptr<RunLoop>> others;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!loops_.empty()) first = loops_.front().lock();
        // With three loops, `first` holds one and this copies two.
        if (loops_.size() > 1) others.assign(loops_.begin() + 1, loops_.end());
    }
    if (first) first->wakeIfWaiting();
    for (auto& w : others) {
        if (auto l = w.lock()) l->wakeIfWaiting();
    }
}

void RunLoopSource::invalidate() {
    // The exchange lets only the first call through, so repeated or concurrent calls detach
    // nothing twice.
    if (!valid_.exchange(false)) return;
    std::vector<std::weak_ptr<RunLoop>> loops;
    {
        std::lock_guard<std::mutex> g(mutex_);
        loops.swap(loops_);
    }
    for (auto& w : loops) {
        if (auto l = w.lock()) {
            l->detach(this);
            l->wakeIfWaiting();
        }
    }
}

FileDescriptorSource::FileDescriptorSource(int fd, int events, Callback callback)
    : fd_(fd), events_(events), callback_(std::move(callback)) {}

void FileDescriptorSource::setEvents(int events) {
    events_.store(events);
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> g(mutex_);
        loop = loop_.lock();
    }
    if (loop) loop->wakeIfWaiting();
}

void FileDescriptorSource::invalidate() {
    if (!valid_.exchange(false)) return;
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> g(mutex_);
        loop = loop_.lock();
        // Cleared under the lock, so a later setEvents finds no loop to wake.
        loop_.reset();
    }
    if (loop) {
        loop->detach(this);
        loop->wakeIfWaiting();
    }
}

}  // namespace ns
