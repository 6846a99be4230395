/*
 * Runs blocks on the main run loop, on pool workers or on the calling thread, depending on the
 * queue's kind and on whether the caller waits. A serial queue has no thread of its own: its
 * draining flag marks that someone owns it, either a worker in drain() or a caller in sync(), and
 * whoever owns it must empty the list or pass it on. Each block goes through runBlock(), which
 * records its queue for the thread; sync() uses that record to detect a wait on itself, and
 * currentQueue() to answer its caller.
 */
#include "platform/dispatch/Dispatch.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <vector>

#include "platform/ns/Guarded.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/RunLoopSource.h"
#include "platform/ns/Thread.h"
#include "platform/ns/WorkerPool.h"

namespace dispatch {

// A serial queue's pending blocks and whether a worker is draining them.
struct Queue::State {
    std::mutex m;
    std::deque<std::function<void()>> items;
    // Also true while a sync() caller runs its block on an otherwise idle queue. Read and changed
    // only under m, together with items, so two threads cannot both take the queue.
    bool draining = false;
};

namespace {

// The queues whose blocks this thread is running, innermost last.
thread_local std::vector<Queue*> tlsQueues;

// Popping in the destructor keeps the stack right even if the block leaves by an exception. The
// stored pointers are plain; whoever runs the block holds a reference to the queue meanwhile.
struct Running {
    explicit Running(Queue* q) { tlsQueues.push_back(q); }
    ~Running() { tlsQueues.pop_back(); }
};

bool runningOn(const Queue* q) {
    if (q->kind() == Queue::Kind::Main) return ns::Thread::isMainThread();
    // The whole stack is searched, not just its top: when a block of A syncs onto an idle B, B's
    // block runs on the same thread, and a sync from there back onto A would still wait for
    // itself.
    for (auto* r : tlsQueues) {
        if (r == q) return true;
    }
    return false;
}

void runBlock(Queue* q, const std::function<void()>& block) {
    Running r(q);
    ns::detail::invokeGuarded(block, "a dispatched block");
}

void drain(const QueueRef& q, Queue::State* s) {
    for (;;) {
        // Declared outside the locked scope, so the block and what it captured are also destroyed
        // without the lock held.
        std::function<void()> block;
        {
            std::lock_guard<std::mutex> g(s->m);
            if (s->items.empty()) {
                // Cleared under the same lock that found the list empty. A block added earlier
                // would have been seen here; one added later finds the flag false and starts a new
                // drain, so none is left behind.
                s->draining = false;
                return;
            }
            block = std::move(s->items.front());
            s->items.pop_front();
        }
        runBlock(q.get(), block);
    }
}

// Timers of `after` onto queues other than the main one run on a thread of their own.
ns::Ref<ns::RunLoop> timerLoop() {
    // Built once, on first use, even when several threads arrive together; the reference is never
    // freed, so it stays valid while the program exits.
    static ns::Ref<ns::RunLoop>* loop = [] {
        auto thread = ns::Thread::thread([] {
            auto l = ns::RunLoop::current();
            l->addSource(ns::Port::port(), ns::kDefaultRunLoopMode);
            for (;;) l->runMode(ns::kDefaultRunLoopMode, 1e10, false);
        });
        thread->setName("dispatch.timer");
        auto* r = new ns::Ref<ns::RunLoop>(thread->runLoop());
        thread->start();
        return r;
    }();
    return *loop;
}

}  // namespace

Queue::Queue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)), state_(std::make_unique<State>()) {}

Queue::~Queue() = default;

std::string Queue::description() const {
    // Indexed by the value of Kind, so the order must match the enum.
    static const char* kinds[] = {"main", "serial", "concurrent"};
    return "<dispatch queue: " + label_ + " (" + kinds[static_cast<int>(kind_)] + ")>";
}

QueueRef mainQueue() {
    static auto* q = new QueueRef(std::make_shared<Queue>(Queue::Kind::Main, "main-queue"));
    return *q;
}

QueueRef globalQueue(long priority, unsigned long) {
    // The switch below relies on this order. The priority chooses only the queue object and its
    // label: async() submits the blocks of all four in the same way.
    static auto* queues = new std::vector<QueueRef>{
        std::make_shared<Queue>(Queue::Kind::Concurrent, "global-queue.high"),
        std::make_shared<Queue>(Queue::Kind::Concurrent, "global-queue.default"),
        std::make_shared<Queue>(Queue::Kind::Concurrent, "global-queue.low"),
        std::make_shared<Queue>(Queue::Kind::Concurrent, "global-queue.background"),
    };
    switch (priority) {
        case kQueuePriorityHigh:
            return (*queues)[0];
        case kQueuePriorityLow:
            return (*queues)[2];
        case kQueuePriorityBackground:
            return (*queues)[3];
        default:
            return (*queues)[1];
    }
}

QueueRef queueCreate(std::string label) { return std::make_shared<Queue>(Queue::Kind::Serial, std::move(label)); }

void async(const QueueRef& queue, std::function<void()> block) {
    if (!queue || !block) return;
    switch (queue->kind()) {
        case Queue::Kind::Main:
            ns::RunLoop::main()->perform([q = queue, block = std::move(block)] { runBlock(q.get(), block); },
                                         {ns::kRunLoopCommonModes});
            return;
        case Queue::Kind::Concurrent:
            ns::detail::WorkerPool::shared().submit(
                [q = queue, block = std::move(block)] { runBlock(q.get(), block); });
            return;
        case Queue::Kind::Serial: {
            Queue::State* s = queue->state_.get();
            bool start;
            {
                std::lock_guard<std::mutex> g(s->m);
                s->items.push_back(std::move(block));
                // Only the call that finds the queue unowned submits a drain. Of three quick calls
                // on an idle queue, the first starts a worker and the other two just add their
                // blocks, unless it has finished by then.
                start = !s->draining;
                s->draining = true;
            }
            // The plain pointer s stays valid because the captured q keeps the queue, and with it
            // the state, alive.
            if (start) ns::detail::WorkerPool::shared().submit([q = queue, s] { drain(q, s); });
            return;
        }
    }
}

void sync(const QueueRef& queueRef, std::function<void()> block) {
    if (!queueRef || !block) return;
    const QueueRef queue = queueRef;  // the caller's reference may go away while we wait
    if (queue->kind() != Queue::Kind::Concurrent && runningOn(queue.get())) {
        std::fprintf(stderr, "dispatch: sync onto %s from its own thread would deadlock; running the block inline\n",
                     queue->label().c_str());
        runBlock(queue.get(), block);
        return;
    }
    switch (queue->kind()) {
        case Queue::Kind::Main:
            ns::performOnMainThread([&] { runBlock(queue.get(), block); }, true, {ns::kRunLoopCommonModes});
            return;
        case Queue::Kind::Concurrent:
            // Nothing orders a concurrent queue's blocks: the caller's thread runs it at once.
            runBlock(queue.get(), block);
            return;
        case Queue::Kind::Serial: {
            // The block runs on the caller's thread once every block before it ran; the queue
            // holds its next blocks until it returns.
            struct Turn {
                std::mutex m;
                std::condition_variable cv;
                bool mine = false;
                bool done = false;
            };
            // Shared with the queued placeholder, since the worker may still be leaving its wait
            // after this call has returned.
            auto turn = std::make_shared<Turn>();
            Queue::State* s = queue->state_.get();
            bool idle;
            {
                std::lock_guard<std::mutex> g(s->m);
                idle = !s->draining;
                if (idle) {
                    // Takes the queue without queueing anything; blocks submitted meanwhile pile
                    // up behind this one.
                    s->draining = true;
                } else {
                    // A placeholder that holds this call's place in the order. When the worker
                    // reaches it, it wakes the caller and then stays parked until the caller's
                    // block is done, so no later block can start.
                    s->items.push_back([turn] {
                        std::unique_lock<std::mutex> lk(turn->m);
                        turn->mine = true;
                        turn->cv.notify_all();
                        turn->cv.wait(lk, [&] { return turn->done; });
                    });
                }
            }
            if (!idle) {
                std::unique_lock<std::mutex> lk(turn->m);
                // The test on mine covers a worker that got there first and notified before this
                // wait began.
                turn->cv.wait(lk, [&] { return turn->mine; });
            }
            runBlock(queue.get(), block);
            if (!idle) {
                std::lock_guard<std::mutex> lk(turn->m);
                turn->done = true;
                turn->cv.notify_all();
                return;
            }
            bool more;
            {
                std::lock_guard<std::mutex> g(s->m);
                more = !s->items.empty();
                // When blocks remain, the flag stays true through the handover to a worker, so an
                // async() in between does not start a second drain.
                if (!more) s->draining = false;
            }
            if (more) ns::detail::WorkerPool::shared().submit([q = queue, s] { drain(q, s); });
            return;
        }
    }
}

void after(double seconds, const QueueRef& queue, std::function<void()> block) {
    if (!queue || !block) return;
    if (queue->kind() == Queue::Kind::Main) {
        ns::RunLoop::main()->performAfterDelay([q = queue, block = std::move(block)] { runBlock(q.get(), block); },
                                               seconds, {ns::kRunLoopCommonModes});
        return;
    }
    // The timer thread only submits the block when the time is up; on a serial queue it then still
    // waits behind the blocks already there.
    timerLoop()->performAfterDelay([q = queue, block = std::move(block)]() mutable { async(q, std::move(block)); },
                                   seconds, {ns::kDefaultRunLoopMode});
}

void once(OnceFlag& flag, const std::function<void()>& fn) { std::call_once(flag, fn); }

QueueRef currentQueue() {
    if (!tlsQueues.empty()) {
        // The innermost queue wins: on the main thread, inside a block synced onto a serial queue,
        // this is the serial queue and not the main one.
        Queue* q = tlsQueues.back();
        return std::static_pointer_cast<Queue>(q->shared_from_this());
    }
    return ns::Thread::isMainThread() ? mainQueue() : nullptr;
}

std::string currentQueueLabel() {
    auto q = currentQueue();
    return q ? q->label() : std::string();
}

}  // namespace dispatch
