// Operation queues: width (also changed while running), priorities, dependencies, suspension,
// cancellation, concurrent operations that finish when they say so, and the main queue.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ns/Exception.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"

using namespace ns;

namespace {

bool spin(const std::function<bool()>& done, double seconds = 30) { return RunLoop::main()->runUntil(done, seconds); }

// Operations that hold their slot until the test lets each of them go.
struct Gate {
    // Guards released only. The counters below are atomics, so tests read them without taking it.
    std::mutex m;
    std::condition_variable cv;
    std::set<int> released;
    // started and finished only grow, running goes up and down, and maxRunning keeps the highest
    // value running has reached.
    std::atomic<int> started{0}, running{0}, maxRunning{0}, finished{0};

    // The block captures this, so the Gate must outlive its operations. The tests see to that by
    // waiting for an empty queue before the Gate goes out of scope.
    Ref<Operation> op(int id) {
        return BlockOperation::blockOperationWithBlock([this, id] {
            ++started;
            int now = ++running;
            int seen = maxRunning.load();
            // Raises maxRunning to now unless another thread has already stored as much. A failed
            // exchange reloads seen: with now 2 and a stored 3, seen becomes 3 and the loop ends
            // without lowering the peak.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            std::unique_lock<std::mutex> lk(m);
            // The id is looked up under the lock before sleeping, so a release that came before
            // the operation started still lets it through.
            cv.wait(lk, [&] { return released.count(id) > 0; });
            --running;
            ++finished;
        });
    }
    void release(int id) {
        std::lock_guard<std::mutex> g(m);
        released.insert(id);
        // Operations waiting for different ids share one condition variable. Waking a single one
        // could pick an operation whose id is not released, and the right one would sleep on.
        cv.notify_all();
    }
    void releaseAll(int n) {
        for (int i = 0; i < n; ++i) release(i);
    }
};

class WidthTest : public ::testing::TestWithParam<int> {};

TEST_P(WidthTest, NeverRunsMoreThanTheWidth) {
    const int width = GetParam();
    constexpr int kOps = 6;
    Gate gate;
    auto q = std::make_shared<OperationQueue>();
    q->setMaxConcurrentOperationCount(width);
    // Six operations are more than the largest width tested, 4, so some are left waiting at each
    // width.
    for (int i = 0; i < kOps; ++i) q->addOperation(gate.op(i));
    // No operation can pass the gate yet, so started stops exactly at the width and stays there.
    ASSERT_TRUE(spin([&] { return gate.started.load() == width; }));
    EXPECT_FALSE(spin([&] { return gate.started.load() > width; }, 0.05));
    // The count takes in both the operations held at the gate and those not yet started.
    EXPECT_EQ(q->operationCount(), std::size_t(kOps));
    gate.releaseAll(kOps);
    ASSERT_TRUE(spin([&] { return q->operationCount() == 0; }));
    // Slots are refilled as operations leave, so the peak shows that the width was reached and
    // also that it was not passed during the handovers.
    EXPECT_EQ(gate.maxRunning.load(), width);
    EXPECT_EQ(gate.finished.load(), kOps);
}

INSTANTIATE_TEST_SUITE_P(Widths, WidthTest, ::testing::Values(1, 2, 4));

TEST(OperationQueue, WidthChangedWhileRunning) {
    Gate gate;
    auto q = std::make_shared<OperationQueue>();
    q->setMaxConcurrentOperationCount(1);
    // With equal priorities operations start in the order added, so ids 0, 1 and 2 are the ones
    // running when they are released below.
    for (int i = 0; i < 6; ++i) q->addOperation(gate.op(i));
    ASSERT_TRUE(spin([&] { return gate.started.load() == 1; }));
    q->setMaxConcurrentOperationCount(3);  // wider: two more start at once
    ASSERT_TRUE(spin([&] { return gate.started.load() == 3; }));
    q->setMaxConcurrentOperationCount(1);  // narrower: the three run on, none starts
    gate.release(0);
    gate.release(1);
    ASSERT_TRUE(spin([&] { return gate.finished.load() == 2; }));
    // Id 2 is still held and fills the narrowed width of 1, so the two finished operations free no
    // slot for a newcomer.
    EXPECT_FALSE(spin([&] { return gate.started.load() > 3; }, 0.05));
    gate.release(2);  // now below the width: the next one starts
    ASSERT_TRUE(spin([&] { return gate.started.load() == 4; }));
    q->setMaxConcurrentOperationCount(OperationQueue::kDefaultMaxConcurrentOperationCount);
    // Id 3 is still held here, so ids 4 and 5 can start only if the default width allows at least
    // three at once.
    ASSERT_TRUE(spin([&] { return gate.started.load() == 6; }));
    gate.releaseAll(6);
    ASSERT_TRUE(spin([&] { return q->operationCount() == 0; }));
    EXPECT_THROW(q->setMaxConcurrentOperationCount(-2), Exception);
}

TEST(OperationQueue, HigherPriorityFirstThenInOrderAdded) {
    auto q = std::make_shared<OperationQueue>();
    q->setMaxConcurrentOperationCount(1);
    // Suspended while filling, so all seven are waiting before the first choice is made. Otherwise
    // "normal" could start before the others were added.
    q->setSuspended(true);
    std::mutex m;
    std::vector<std::string> order;
    struct P {
        const char* name;
        int priority;
    };
    // Added in an order unlike the expected one. The two kVeryHigh entries show that ties keep the
    // order added, and the plain 10 has to sort ahead of them.
    for (P p : {P{"normal", Operation::kNormal}, P{"veryHigh1", Operation::kVeryHigh}, P{"low", Operation::kLow},
                P{"head10", 10}, P{"high", Operation::kHigh}, P{"veryLow", Operation::kVeryLow},
                P{"veryHigh2", Operation::kVeryHigh}}) {
        // The name is copied into the block because p is gone by the time the block runs. m and
        // order outlive the queue's work and are taken by reference.
        auto op = BlockOperation::blockOperationWithBlock([&, name = std::string(p.name)] {
            std::lock_guard<std::mutex> g(m);
            order.push_back(name);
        });
        op->setQueuePriority(p.priority);
        q->addOperation(op);
    }
    EXPECT_FALSE(spin([&] { return q->operationCount() < 7; }, 0.05));  // suspended: nothing starts
    q->setSuspended(false);
    q->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order,
              (std::vector<std::string>{"head10", "veryHigh1", "veryHigh2", "high", "normal", "low", "veryLow"}));
}

// A priority changed while waiting files the operation anew: raised, it goes ahead; lowered, behind.
TEST(OperationQueue, APriorityChangedWhileWaitingMovesTheOperation) {
    auto q = std::make_shared<OperationQueue>();
    q->setMaxConcurrentOperationCount(1);
    q->setSuspended(true);
    std::mutex m;
    std::vector<std::string> order;
    std::map<std::string, Ref<Operation>> ops;
    for (const char* name : {"a", "b", "c", "d"}) {
        ops[name] = BlockOperation::blockOperationWithBlock([&, n = std::string(name)] {
            std::lock_guard<std::mutex> g(m);
            order.push_back(n);
        });
        q->addOperation(ops[name]);
    }
    // All four start out equal as a, b, c, d. Raising c and lowering a leaves b and d in their old
    // order between them, giving c, b, d, a.
    ops["c"]->setQueuePriority(Operation::kHigh);
    ops["a"]->setQueuePriority(Operation::kLow);
    q->setSuspended(false);
    q->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "d", "a"}));
}

TEST(OperationQueue, DependenciesAcrossQueuesAndTheirRemoval) {
    auto q1 = std::make_shared<OperationQueue>();
    auto q2 = std::make_shared<OperationQueue>();
    std::mutex m;
    std::vector<std::string> order;
    // Makes an operation that notes its own name when it runs. The mutex is needed because the
    // operations come from two queues.
    auto record = [&](std::string s) {
        return BlockOperation::blockOperationWithBlock([&, s] {
            std::lock_guard<std::mutex> g(m);
            order.push_back(s);
        });
    };
    auto last = record("last");
    auto a = record("a");
    auto b = record("b");
    auto never = record("never");
    last->addDependency(a);
    last->addDependency(b);
    last->addDependency(never);
    EXPECT_FALSE(last->isReady());
    // Holds back b and never, so last still has two unfinished dependencies once a has run.
    // Despite its name, never does run after q2 resumes.
    q2->setSuspended(true);
    q1->addOperation(last);
    q1->addOperation(a);
    q2->addOperation(b);
    q2->addOperation(never);
    ASSERT_TRUE(spin([&] { return a->isFinished(); }));
    EXPECT_FALSE(last->isReady());
    q2->setSuspended(false);
    ASSERT_TRUE(spin([&] { return b->isFinished() && never->isFinished(); }));
    ASSERT_TRUE(spin([&] { return last->isFinished(); }));
    EXPECT_EQ(order.back(), "last");

    auto waiting = record("waiting");
    // blocker is added to no queue and never started, so waiting can only become ready by losing
    // the dependency.
    auto blocker = record("blocker");
    waiting->addDependency(blocker);
    q1->addOperation(waiting);
    EXPECT_FALSE(spin([&] { return waiting->isFinished(); }, 0.05));
    waiting->removeDependency(blocker);
    ASSERT_TRUE(spin([&] { return waiting->isFinished(); }));
    EXPECT_THROW(waiting->addDependency(waiting), Exception);
}

TEST(OperationQueue, CancelledOperationsFinishWithoutRunning) {
    auto q = std::make_shared<OperationQueue>();
    // Keeps the operations from starting before they are cancelled. Otherwise a block could
    // already have counted in ran.
    q->setSuspended(true);
    std::atomic<int> ran{0};
    auto blocker = BlockOperation::blockOperationWithBlock([] {});
    std::vector<Ref<Operation>> ops;
    for (int i = 0; i < 3; ++i) {
        ops.push_back(BlockOperation::blockOperationWithBlock([&] { ++ran; }));
        q->addOperation(ops.back());
    }
    ops[0]->addDependency(blocker);  // never finishes: cancelling makes it ready all the same
    std::atomic<int> completions{0};
    for (auto& op : ops) op->setCompletionBlock([&] { ++completions; });
    q->cancelAllOperations();
    EXPECT_TRUE(ops[0]->isReady());
    q->setSuspended(false);
    q->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 0);
    // Polled rather than read once, so the test does not depend on the completion blocks being
    // done when the wait above returns.
    ASSERT_TRUE(spin([&] { return completions.load() == 3; }));
    for (auto& op : ops) {
        EXPECT_TRUE(op->isCancelled());
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());
    }
}

// A concurrent operation: start() returns at once; it finishes when the test says so.
class LaterOperation : public Operation {
  public:
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing; }
    bool isFinished() const override { return finished; }
    // Only marks the operation as executing and announces it. Returning from here does not finish
    // it, finishNow() does.
    void start() override {
        willChangeValueForKey("isExecuting");
        executing = true;
        didChangeValueForKey("isExecuting");
        startedOn = Thread::current();
    }
    // Both flags change between the will and did calls, so an observer told of isExecuting already
    // finds finished true. The did calls fix the order the test below expects.
    void finishNow() {
        willChangeValueForKey("isExecuting");
        willChangeValueForKey("isFinished");
        executing = false;
        finished = true;
        didChangeValueForKey("isExecuting");
        didChangeValueForKey("isFinished");
    }
    // Atomic because the queue may call start() on another thread while the test reads the flags
    // from the main one.
    std::atomic<bool> executing{false}, finished{false};
    Ref<Thread> startedOn;
};

TEST(OperationQueue, ConcurrentOperationHoldsItsSlotUntilItAnnouncesTheFinish) {
    auto q = std::make_shared<OperationQueue>();
    q->setMaxConcurrentOperationCount(1);
    auto later = std::make_shared<LaterOperation>();
    std::mutex m;
    std::vector<std::string> changes;
    for (const char* key : {"isExecuting", "isFinished"}) {
        later->addObserver(key, [&](Operation&, const std::string& k) {
            std::lock_guard<std::mutex> g(m);
            changes.push_back(k);
        });
    }
    std::atomic<bool> completed{false}, nextRan{false};
    later->setCompletionBlock([&] { completed = true; });
    q->addOperation(later);
    q->addOperationWithBlock([&] { nextRan = true; });
    ASSERT_TRUE(spin([&] { return later->isExecuting(); }));
    // start() has returned by now or soon will, yet the only slot stays taken, so the second
    // operation must not run.
    EXPECT_FALSE(spin([&] { return nextRan.load(); }, 0.05));
    later->finishNow();  // from the main thread: any thread may announce
    ASSERT_TRUE(spin([&] { return nextRan.load(); }));
    EXPECT_TRUE(completed.load());
    std::lock_guard<std::mutex> g(m);
    // The first entry comes from start(), the other two from finishNow().
    EXPECT_EQ(changes, (std::vector<std::string>{"isExecuting", "isExecuting", "isFinished"}));
}

TEST(OperationQueue, AddingMisusedOperationsRaises) {
    auto q = std::make_shared<OperationQueue>();
    auto other = std::make_shared<OperationQueue>();
    // Keeps queued unfinished and in its queue, so it is refused for belonging elsewhere and not
    // for being finished.
    other->setSuspended(true);
    auto queued = BlockOperation::blockOperationWithBlock([] {});
    other->addOperation(queued);
    auto done = BlockOperation::blockOperationWithBlock([] {});
    // Run by hand without a queue, the block is over when start() returns, which leaves a finished
    // operation.
    done->start();
    struct Case {
        const char* what;
        Ref<Operation> op;
    };
    for (const Case& c : {Case{"nil", nullptr}, Case{"in another queue", queued}, Case{"finished", done}}) {
        // Caught by hand because the exception's name is checked too. ADD_FAILURE lets the
        // remaining cases run.
        try {
            q->addOperation(c.op);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.name(), kInvalidArgumentException) << c.what;
        }
    }
    EXPECT_THROW(done->start(), Exception);
}

TEST(OperationQueue, MainQueueRunsOnTheMainLoopOneAtATime) {
    auto mainQueue = OperationQueue::mainQueue();
    EXPECT_EQ(OperationQueue::currentQueue(), mainQueue);
    // Plain variables are enough here, since the main queue's blocks run on the same thread as the
    // test.
    std::vector<int> order;
    bool allOnMain = true;
    Ref<OperationQueue> seenCurrent;
    auto worker = std::make_shared<OperationQueue>();
    for (int i = 0; i < 3; ++i) {
        mainQueue->addOperationWithBlock([&, i] {
            allOnMain = allOnMain && Thread::isMainThread();
            seenCurrent = OperationQueue::currentQueue();
            order.push_back(i);
        });
    }
    EXPECT_TRUE(order.empty());  // only when the main loop runs
    // The blocks run on this very thread, so the wait has to keep the main loop going. One that
    // merely blocked would never return.
    mainQueue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(seenCurrent, mainQueue);
    Ref<OperationQueue> seenOnWorker;
    worker->addOperationWithBlock([&] { seenOnWorker = OperationQueue::currentQueue(); });
    worker->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(seenOnWorker, worker);
}

}  // namespace
