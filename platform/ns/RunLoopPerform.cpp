// The run loop's free perform functions: delayed performs on the current thread's loop, and performs
// on another thread's loop, waited for or not.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

namespace ns {

void performAfterDelay(PerformTarget target, Selector selector, std::function<void()> fn, double delay,
                       const RunLoopModes& modes) {
    RunLoop::current()->performAfterDelay(std::move(fn), delay, modes, std::move(target), std::move(selector));
}

void cancelPreviousPerformRequestsWithTarget(const PerformTarget& target, const Selector& selector) {
    RunLoop::current()->cancelDelayedPerforms(target, selector);
}

void cancelPreviousPerformRequestsWithTarget(const PerformTarget& target) {
    RunLoop::current()->cancelDelayedPerforms(target, std::nullopt);
}

void performOnThread(const Ref<Thread>& thread, std::function<void()> fn, bool wait, const RunLoopModes& modes) {
    if (!thread || !fn) return;
    if (wait && thread == Thread::current()) {
        fn();
        return;
    }
    if (thread->isFinished()) {
        std::fprintf(stderr, "performOnThread: %s has finished; the perform is dropped\n",
                     thread->description().c_str());
        return;
    }
    auto loop = thread->runLoop();
    if (!wait) {
        loop->perform(std::move(fn), modes);
        return;
    }
    // The waiter is released when the perform ran, or when it is dropped unrun (its loop went away).
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        void finish() {
            std::lock_guard<std::mutex> g(m);
            done = true;
            cv.notify_all();
        }
    };
    struct Guard {
        explicit Guard(std::shared_ptr<Done> done) : d(std::move(done)) {}
        Guard(const Guard&) = delete;
        ~Guard() { d->finish(); }
        std::shared_ptr<Done> d;
    };
    auto done = std::make_shared<Done>();
    auto guard = std::make_shared<Guard>(done);
    loop->perform(
        [fn = std::move(fn), guard]() mutable {
            Guard atEnd(guard->d);  // releases the waiter as soon as fn returns or throws
            fn();
        },
        modes);
    guard.reset();
    std::unique_lock<std::mutex> lk(done->m);
    done->cv.wait(lk, [&] { return done->done; });
}

void performOnMainThread(std::function<void()> fn, bool wait, const RunLoopModes& modes) {
    performOnThread(Thread::mainThread(), std::move(fn), wait, modes);
}

}  // namespace ns
