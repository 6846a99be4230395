// Threads, the main thread, per-thread run loops, performs onto other threads, and the locks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ns/Clock.h"
#include "platform/ns/Exception.h"
#include "platform/ns/Lock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Thread.h"

using namespace ns;

namespace {

// Keeps the main loop turning while a test waits for another thread, and returns false if the
// limit passes first, so a stuck thread fails the test instead of hanging it.
bool spin(const std::function<bool()>& done) { return RunLoop::main()->runUntil(done, 30); }

TEST(Thread, MainThreadAndEachThreadsOwnRunLoop) {
    auto main = Thread::current();
    EXPECT_TRUE(Thread::isMainThread());
    EXPECT_EQ(Thread::mainThread(), main);
    EXPECT_EQ(RunLoop::main(), RunLoop::current());

    Ref<Thread> seenCurrent;
    Ref<RunLoop> seenLoop, seenMainLoop;
    // Starts as true, so the check below passes only if the worker has really written false.
    bool seenIsMain = true;
    auto t = Thread::thread([&] {
        seenCurrent = Thread::current();
        seenLoop = RunLoop::current();
        seenMainLoop = RunLoop::main();
        seenIsMain = Thread::isMainThread();
    });
    t->setName("worker.one");
    EXPECT_FALSE(t->isExecuting());
    t->start();
    // The worker writes the captured variables without a lock, so they are read only once it has
    // finished.
    ASSERT_TRUE(spin([&] { return t->isFinished(); }));
    EXPECT_EQ(seenCurrent, t);
    EXPECT_EQ(seenLoop, t->runLoop());
    EXPECT_NE(seenLoop, RunLoop::main());
    EXPECT_EQ(seenMainLoop, RunLoop::main());
    EXPECT_FALSE(seenIsMain);
    EXPECT_EQ(t->name(), "worker.one");
    // A thread object can be started once; finishing does not make it ready for another start.
    EXPECT_THROW(t->start(), Exception);
}

TEST(Thread, ThreadsNotStartedByUsGetAnObject) {
    Ref<Thread> a, b;
    // This thread is not made through Thread, so its first call to current() has to supply an
    // object and the second must return the same one. The join comes before a and b are read.
    std::thread([&] {
        a = Thread::current();
        b = Thread::current();
    }).join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a->isMain());
    EXPECT_TRUE(a->isFinished());
    EXPECT_THROW(a->start(), Exception);
}

TEST(Thread, PerformOnAThreadRunningItsLoop) {
    std::atomic<bool> onWorker{false};
    auto worker = Thread::detachNewThread([] {
        auto l = RunLoop::current();
        // Nothing is sent to this port; it gives the mode a source to wait on while the performs
        // arrive.
        l->addSource(Port::port(), kDefaultRunLoopMode);
        while (!Thread::current()->isCancelled()) l->runMode(kDefaultRunLoopMode, 1e10, true);
    });
    std::vector<int> order;
    // The index is captured by value because the block may run after the loop has moved on.
    for (int i = 0; i < 3; ++i)
        performOnThread(
            worker, [&, i] { order.push_back(i); }, false);
    // Queued last and waited for, so its return means the three earlier performs are done. That is
    // what makes reading the unlocked vector sound.
    performOnThread(
        worker, [&] { onWorker = Thread::current() == worker; }, true);  // waits: all ran
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onWorker.load());
    // Cancel has to come before stop. In the other order the worker could leave runMode, find
    // itself not cancelled and go back to waiting.
    worker->cancel();
    worker->runLoop()->stop();
    ASSERT_TRUE(spin([&] { return worker->isFinished(); }));
    // A finished thread's loop is never run again: waiting for it would never return.
    bool ran = false;
    performOnThread(
        worker, [&] { ran = true; }, true);
    EXPECT_FALSE(ran);
}

TEST(Lock, SynchronizedIsMutuallyExclusiveAndRecursive) {
    // A plain int on purpose: if two threads were ever inside together, increments could be lost
    // and the total would fall short of 4 * 10000 = 40000.
    int counter = 0;
    int object = 0;
    constexpr int kThreads = 4, kEach = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // The inner call takes the same object again on the same thread, which would
                // deadlock with a lock that is not recursive.
                synchronized(&object, [&] { synchronized(&object, [&] { ++counter; }); });
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, kThreads * kEach);
    EXPECT_EQ(synchronized(&object, [] { return 7; }), 7);
}

TEST(Lock, LocksTryAndTimeOut) {
    Lock lock;
    RecursiveLock recursive;
    lock.lock();
    recursive.lock();
    EXPECT_TRUE(recursive.tryLock());  // the owner may take it again
    // Each attempt adds its own power of ten, so a wrong total tells which lock was obtained: 110
    // would mean the second and the third.
    std::atomic<int> results{0};
    std::thread([&] {
        results += lock.tryLock() ? 1 : 0;
        results += lock.lockWithin(0.01) ? 10 : 0;
        results += recursive.tryLock() ? 100 : 0;
    }).join();
    EXPECT_EQ(results.load(), 0);
    lock.unlock();
    // Released twice because the owner took it twice.
    recursive.unlock();
    recursive.unlock();
    std::thread([&] {
        results += lock.lockWithin(1.0) ? 1 : 0;
        lock.unlock();
    }).join();
    EXPECT_EQ(results.load(), 1);
}

TEST(Lock, ConditionHandsOverInOrder) {
    Condition cond;
    std::vector<int> queue;
    bool closed = false;
    std::vector<int> received;
    std::thread consumer([&] {
        cond.lock();
        for (;;) {
            while (queue.empty() && !closed) cond.wait();
            // Reached with an empty queue only after closing, so items queued before the close are
            // still received.
            if (queue.empty()) break;
            received.push_back(queue.front());
            queue.erase(queue.begin());
        }
        cond.unlock();
    });
    for (int i = 0; i < 100; ++i) {
        cond.lock();
        queue.push_back(i);
        cond.signal();
        cond.unlock();
    }
    cond.lock();
    // Set under the lock, so the consumer cannot miss it between testing the flag and starting to
    // wait.
    closed = true;
    cond.broadcast();
    cond.unlock();
    consumer.join();
    ASSERT_EQ(received.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(received[i], i);
    cond.lock();
    // Nobody signals any more, so the wait must run out and say so by returning false.
    EXPECT_FALSE(cond.waitFor(0.01));
    cond.unlock();
}

}  // namespace
