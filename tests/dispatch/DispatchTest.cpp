// Dispatch queues: the main queue on the main run loop, serial queues, the global queue, sync from
// workers and onto the caller's own queue, after on the manual clock, once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

using namespace ns;

namespace {

// Runs the main loop until the condition holds or the time is up, and must be called on the main
// thread. Tests wait this way instead of blocking because blocks sent to the main queue need the
// loop to run. The 30 second default turns a hang into a failed assertion.
bool spin(const std::function<bool()>& done, double seconds = 30) { return RunLoop::main()->runUntil(done, seconds); }

TEST(Dispatch, MainQueueBlocksRunOnTheMainLoopInOrderInEveryCommonMode) {
    std::vector<int> order;
    bool onMain = true;
    std::string label;
    for (int i = 0; i < 3; ++i) {
        dispatch::async(dispatch::mainQueue(), [&, i] {
            onMain = onMain && Thread::isMainThread();
            label = dispatch::currentQueueLabel();
            order.push_back(i);
        });
    }
    // Even on the main thread async just queues the block, so nothing has run before the loop
    // does.
    EXPECT_TRUE(order.empty());
    // One pass in the tracking mode, with no waiting, must drain all three blocks. No locks are
    // needed, as the blocks and the checks share the main thread.
    RunLoop::main()->runMode(kTrackingRunLoopMode, 0, false);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(label, dispatch::mainQueue()->label());
}

TEST(Dispatch, SyncOntoTheMainQueueFromAWorkerReturnsAfterTheBlockRan) {
    // Needs no lock: the main thread reads it for the check after workerDone is set, which follows
    // the worker's last push.
    std::vector<std::string> order;
    std::atomic<bool> workerDone{false};
    std::atomic<bool> ranOnMain{false};
    dispatch::async(dispatch::globalQueue(), [&] {
        // Queued ahead of the sync block, so it also shows that sync takes its place in line
        // instead of overtaking.
        dispatch::async(dispatch::mainQueue(), [&] { order.push_back("async before"); });
        dispatch::sync(dispatch::mainQueue(), [&] {
            ranOnMain = Thread::isMainThread();
            order.push_back("sync");
        });
        // Runs after the block: the main thread is not touching `order` now.
        order.push_back("after sync returned");
        workerDone = true;
    });
    // The loop must turn here. If the main thread merely waited, the worker's sync could not
    // finish and both would be stuck.
    ASSERT_TRUE(spin([&] { return workerDone.load(); }));
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_EQ(order, (std::vector<std::string>{"async before", "sync", "after sync returned"}));
}

TEST(Dispatch, SyncOntoTheCallersOwnQueueRunsInline) {
    // On the main thread onto the main queue.
    bool ran = false;
    // The main queue cannot take another block while this one waits, so queueing and waiting would
    // deadlock. Running inline avoids that.
    dispatch::sync(dispatch::mainQueue(), [&] { ran = true; });
    EXPECT_TRUE(ran);
    // From a serial queue's block onto that queue, also through another queue in between.
    auto q = dispatch::queueCreate("own");
    auto other = dispatch::queueCreate("other");
    std::atomic<int> depth{0};
    dispatch::async(q, [q, other, &depth] {
        dispatch::sync(q, [q, other, &depth] {
            ++depth;
            // Goes from q to other and back to q. At the innermost call the current queue is
            // other, yet q is still held further up the chain, so comparing with the current queue
            // alone would deadlock. Depth reaches 2 when both inline blocks ran.
            dispatch::sync(other, [q, &depth] { dispatch::sync(q, [&depth] { ++depth; }); });
        });
    });
    ASSERT_TRUE(spin([&] { return depth.load() == 2; }));
}

TEST(Dispatch, SerialQueueRunsOneBlockAtATimeInOrder) {
    auto q = dispatch::queueCreate("serial.test");
    EXPECT_EQ(q->label(), "serial.test");
    constexpr int kBlocks = 500;
    std::vector<int> order;  // touched only by the queue's blocks
    // Blocks that have entered and not yet left. A value above 1 on entry means two of them
    // overlap.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> labelled{true};
    for (int i = 0; i < kBlocks; ++i) {
        dispatch::async(q, [&, i] {
            if (++inside > 1) overlapped = true;
            labelled = labelled && dispatch::currentQueueLabel() == "serial.test";
            order.push_back(i);
            --inside;
        });
    }
    // sync from the main thread waits for every block before it and runs on the caller's thread.
    bool syncOnMain = false;
    // Once this returns the 500 earlier blocks are done, so the main thread can read order without
    // a lock.
    dispatch::sync(q, [&] { syncOnMain = Thread::isMainThread(); });
    EXPECT_TRUE(syncOnMain);
    // Fatal, so that the indexing below stays in range if blocks were lost.
    ASSERT_EQ(order.size(), std::size_t(kBlocks));
    for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(order[i], i);
    EXPECT_FALSE(overlapped.load());
    EXPECT_TRUE(labelled.load());
}

TEST(Dispatch, SyncOntoASerialQueueFromAWorkerWaitsForItsTurn) {
    auto q = dispatch::queueCreate("turns");
    std::vector<std::string> order;
    std::atomic<bool> done{false};
    // Queued before the worker is started, so its sync has to line up behind this block.
    dispatch::async(q, [&] { order.push_back("first"); });
    dispatch::async(dispatch::globalQueue(dispatch::kQueuePriorityHigh), [&] {
        dispatch::sync(q, [&] { order.push_back("sync"); });
        dispatch::async(q, [&] {
            // Pushed before done is set, so the main thread sees all three entries once the wait
            // ends.
            order.push_back("after");
            done = true;
        });
    });
    ASSERT_TRUE(spin([&] { return done.load(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "sync", "after"}));
}

TEST(Dispatch, GlobalQueueRunsBlocksAtTheSameTime) {
    // Two blocks that each wait for the other can only both finish when they run together.
    std::atomic<int> arrived{0};
    // Run one at a time, the first block would spin in its loop for good, finished would never
    // reach 2 and the wait below would time out.
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i) {
        dispatch::async(dispatch::globalQueue(), [&] {
            ++arrived;
            while (arrived.load() < 2) std::this_thread::yield();
            ++finished;
        });
    }
    ASSERT_TRUE(spin([&] { return finished.load() == 2; }));
    EXPECT_EQ(dispatch::globalQueue(dispatch::kQueuePriorityBackground)->kind(), dispatch::Queue::Kind::Concurrent);
    // A priority that matches no queue gives the default global queue, the very same object.
    EXPECT_EQ(dispatch::globalQueue(12345), dispatch::globalQueue());
}

struct AfterCase {
    const char* name;
    bool mainQueue;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const AfterCase& c, std::ostream* os) { *os << c.name; }

class AfterTest : public ::testing::TestWithParam<AfterCase> {
  protected:
    // With the clock at 50 and moved by hand, the delay is measured exactly; TearDown gives later
    // tests the real clock back.
    void SetUp() override { Clock::useManual(50.0); }
    void TearDown() override { Clock::useMonotonic(); }
};

TEST_P(AfterTest, RunsWhenTheClockPassesTheDelay) {
    auto q = GetParam().mainQueue ? dispatch::mainQueue() : dispatch::queueCreate("later");
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{false};
    // Due at 52.5. The first advance reaches 52.0, which is too early; the second reaches 52.5
    // exactly, so a block is due when the clock equals its time, not just when it has passed it.
    dispatch::after(2.5, q, [&] {
        onMain = Thread::isMainThread();
        ++ran;
    });
    Clock::advance(2.0);
    // Expected to time out, so it waits just 0.05 seconds; that still gives a block released too
    // early the chance to show itself.
    EXPECT_FALSE(spin([&] { return ran.load() > 0; }, 0.05));
    Clock::advance(0.5);
    ASSERT_TRUE(spin([&] { return ran.load() > 0; }));
    EXPECT_EQ(ran.load(), 1);
    // The main queue's block must run on the main thread, the serial queue's on another.
    EXPECT_EQ(onMain.load(), GetParam().mainQueue);
}

INSTANTIATE_TEST_SUITE_P(Queues, AfterTest, ::testing::Values(AfterCase{"main", true}, AfterCase{"serial", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatch, OnceRunsOnceWhateverTheThreads) {
    static dispatch::OnceFlag flag;
    std::atomic<int> runs{0};
    std::atomic<int> returned{0};
    for (int i = 0; i < 8; ++i) {
        dispatch::async(dispatch::globalQueue(), [&] {
            // Counting returned after the call shows that the seven callers that do not run the
            // block come back too. runs is read when all eight are through, so a late second run
            // could not be missed.
            dispatch::once(flag, [&] { ++runs; });
            ++returned;
        });
    }
    ASSERT_TRUE(spin([&] { return returned.load() == 8; }));
    EXPECT_EQ(runs.load(), 1);
}

TEST(Dispatch, CurrentQueueOutsideAnyBlock) {
    EXPECT_EQ(dispatch::currentQueue(), dispatch::mainQueue());
    // The starting text tells an empty label apart from a label that was never written. A plain
    // thread belongs to no queue and gets the empty one.
    std::string onPlainThread = "unset";
    std::thread([&] { onPlainThread = dispatch::currentQueueLabel(); }).join();
    EXPECT_EQ(onPlainThread, "");
}

}  // namespace
