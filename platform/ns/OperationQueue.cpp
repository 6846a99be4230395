#include "platform/ns/OperationQueue.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/ns/Exception.h"
#include "platform/ns/Guarded.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Thread.h"
#include "platform/ns/WorkerPool.h"

namespace ns {
namespace {

// Width of a queue left at the default: enough that ready operations do not wait for each other.
constexpr int kDefaultWidth = 64;

thread_local std::weak_ptr<OperationQueue> tlsCurrentQueue;

// Which queue holds an operation: an operation joins one queue, once.
std::mutex& enqueuedMutex() {
    static auto* m = new std::mutex;
    return *m;
}

}  // namespace

OperationQueue::OperationQueue() = default;

OperationQueue::~OperationQueue() {
    for (auto& [seq, e] : entries_) {
        for (auto t : e.tokens) e.op->removeObserver(t);
    }
}

Ref<OperationQueue> OperationQueue::mainQueue() {
    static Ref<OperationQueue>* q = [] {
        auto* r = new Ref<OperationQueue>(std::make_shared<OperationQueue>());
        (*r)->onMainLoop_ = true;
        (*r)->max_ = 1;
        (*r)->name_ = "main";
        return r;
    }();
    return *q;
}

Ref<OperationQueue> OperationQueue::currentQueue() {
    if (auto q = tlsCurrentQueue.lock()) return q;
    return Thread::isMainThread() ? mainQueue() : nullptr;
}

void OperationQueue::addOperation(const Ref<Operation>& op) { enqueue(op); }

void OperationQueue::addOperations(const std::vector<Ref<Operation>>& ops, bool waitUntilFinished) {
    for (const auto& op : ops) enqueue(op);
    if (!waitUntilFinished) return;
    for (const auto& op : ops) op->waitUntilFinished();
}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(BlockOperation::blockOperationWithBlock(std::move(block)));
}

void OperationQueue::enqueue(const Ref<Operation>& op) {
    if (!op) throw Exception(kInvalidArgumentException, "addOperation: nil operation");
    if (op->isExecuting() || op->isFinished()) {
        throw Exception(kInvalidArgumentException, "addOperation: the operation is executing or finished");
    }
    {
        std::lock_guard<std::mutex> g(enqueuedMutex());
        if (op->enqueued_)
            throw Exception(kInvalidArgumentException, "addOperation: the operation is already in a queue");
        op->enqueued_ = true;
    }
    std::weak_ptr<OperationQueue> weakSelf = std::static_pointer_cast<OperationQueue>(shared_from_this());
    std::weak_ptr<Operation> weakOp = op;
    // One observer for the three keys the queue follows.
    auto onChange = [weakSelf, weakOp](Operation&, const std::string& key) {
        enum {
            Other,
            Ready,
            Priority,
            Finished
        } which = key == "isFinished"      ? Finished
                  : key == "isReady"       ? Ready
                  : key == "queuePriority" ? Priority
                                           : Other;
        if (which == Other) return;
        auto q = weakSelf.lock();
        if (!q) return;
        if (which == Ready) {
            q->schedule();
            return;
        }
        auto o = weakOp.lock();
        if (!o) return;
        if (which == Priority) {
            q->priorityChanged(o);
        } else {
            q->operationMayHaveFinished(o);
        }
    };
    Entry e{op, 0, false, {}, op->queuePriority()};
    e.tokens.push_back(op->addObserverOfEveryKey(std::move(onChange)));
    {
        std::lock_guard<std::mutex> g(mutex_);
        e.seq = seq_++;
        seqOf_[op.get()] = e.seq;
        pending_.insert({-e.priority, e.seq});
        entries_.emplace(e.seq, std::move(e));
    }
    schedule();
}

void OperationQueue::priorityChanged(const Ref<Operation>& op) {
    int priority = op->queuePriority();  // asked with no lock of ours held, as readiness is
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto s = seqOf_.find(op.get());
        if (s == seqOf_.end()) return;
        Entry& e = entries_.at(s->second);
        if (!e.started && pending_.erase({-e.priority, e.seq})) pending_.insert({-priority, e.seq});
        e.priority = priority;
    }
    schedule();
}

void OperationQueue::schedule() {
    // Operations are asked whether they are ready with no lock of ours held: a subclass may take its
    // own lock there, and it announces changes while holding that lock. The pending set is walked in
    // order from the front, so the usual case (the first one is ready) costs one look-up.
    for (;;) {
        Ref<Operation> chosen;
        std::optional<PendingKey> after;
        while (!chosen) {
            Ref<Operation> candidate;
            PendingKey key;
            {
                std::lock_guard<std::mutex> g(mutex_);
                if (suspended_ || running_ >= width()) return;
                auto it = after ? pending_.upper_bound(*after) : pending_.begin();
                if (it == pending_.end()) return;
                key = *it;
                candidate = entries_.at(key.second).op;
            }
            after = key;
            if (!candidate->isReady()) continue;
            std::lock_guard<std::mutex> g(mutex_);
            if (suspended_ || running_ >= width()) return;
            if (!pending_.erase(key)) continue;  // started or filed anew meanwhile
            entries_.at(key.second).started = true;
            ++running_;
            chosen = candidate;
        }
        launch(chosen);
    }
}

void OperationQueue::launch(const Ref<Operation>& op) {
    auto self = std::static_pointer_cast<OperationQueue>(shared_from_this());
    auto task = [self, op] {
        auto previous = tlsCurrentQueue;
        tlsCurrentQueue = self;
        detail::invokeGuarded([&] { op->start(); }, "an operation's start");
        tlsCurrentQueue = previous;
        self->operationMayHaveFinished(op);
    };
    // A concurrent operation's start only hands its work elsewhere: it starts on this thread, which
    // saves a thread hand-off per operation. Not from inside another inline start (an operation
    // that finishes in start would otherwise start the next one deeper and deeper).
    thread_local bool startingInline = false;
    if (onMainLoop_) {
        RunLoop::main()->perform(std::move(task), commonModeList());
    } else if (op->isConcurrent() && !startingInline) {
        startingInline = true;
        task();
        startingInline = false;
    } else {
        detail::WorkerPool::shared().submit(std::move(task));
    }
}

void OperationQueue::operationMayHaveFinished(const Ref<Operation>& op) {
    if (!op->isFinished()) return;
    Entry gone;
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto s = seqOf_.find(op.get());
        if (s == seqOf_.end()) return;
        auto it = entries_.find(s->second);
        seqOf_.erase(s);
        gone = std::move(it->second);
        entries_.erase(it);
        if (gone.started) {
            --running_;
        } else {
            pending_.erase({-gone.priority, gone.seq});
        }
        if (entries_.empty()) emptied_.notify_all();
    }
    for (auto t : gone.tokens) op->removeObserver(t);
    schedule();
}

std::vector<Ref<Operation>> OperationQueue::operations() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<Ref<Operation>> out;
    for (const auto& [seq, e] : entries_) out.push_back(e.op);
    return out;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return entries_.size();
}

void OperationQueue::cancelAllOperations() {
    for (auto& op : operations()) op->cancel();
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        suspended_ = suspended;
    }
    if (!suspended) schedule();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard<std::mutex> g(mutex_);
    return suspended_;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    if (count < kDefaultMaxConcurrentOperationCount) {
        throw Exception(kInvalidArgumentException, "setMaxConcurrentOperationCount: the count is negative");
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (onMainLoop_) return;  // the main queue stays serial
        max_ = count;
    }
    schedule();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return max_;
}

int OperationQueue::width() const { return max_ == kDefaultMaxConcurrentOperationCount ? kDefaultWidth : max_; }

void OperationQueue::waitUntilAllOperationsAreFinished() {
    if (onMainLoop_ && Thread::isMainThread()) {
        // Blocking here would keep the main loop from running the very operations waited for.
        RunLoop::main()->runUntil([this] { return operationCount() == 0; }, 1e9);
        return;
    }
    std::unique_lock<std::mutex> lk(mutex_);
    emptied_.wait(lk, [&] { return entries_.empty(); });
}

std::string OperationQueue::name() const {
    std::lock_guard<std::mutex> g(mutex_);
    return name_;
}

void OperationQueue::setName(std::string name) {
    std::lock_guard<std::mutex> g(mutex_);
    name_ = std::move(name);
}

std::string OperationQueue::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%s: %p>{name = '%s'}", className().c_str(), static_cast<const void*>(this),
                  name().c_str());
    return buf;
}

}  // namespace ns
