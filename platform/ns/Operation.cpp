/*
 * Runs an operation once and tells observers how its state moves from ready to executing to
 * finished. State lives in atomics, while the mutex guards the dependencies, observers, completion
 * block and name. A change is stored first and then announced through didChangeValueForKey, which
 * calls the observers with the lock released. Dependencies use the same path: an operation
 * observes "isFinished" on each one and answers with its own "isReady". The "isFinished"
 * announcement also wakes waiters and releases the completion block, so a subclass that keeps its
 * own state must make it.
 */
#include "platform/ns/Operation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "platform/ns/Exception.h"
#include "platform/ns/Guarded.h"

namespace ns {

// The dependencies may outlive this operation, so its observers are taken off them here.
Operation::~Operation() {
    for (auto& d : dependencies_) d.op->removeObserver(d.token);
}

bool Operation::isReady() const {
    if (isCancelled()) return true;
    // Walks a copy of the list, so each dependency's isFinished runs without this operation's
    // lock.
    for (const auto& d : dependencies()) {
        if (!d->isFinished()) return false;
    }
    return true;
}

void Operation::start() {
    if (isExecuting() || isFinished() || started_.load()) {
        throw Exception(kInvalidArgumentException, "Operation::start: the operation is executing or finished");
    }
    if (!isCancelled() && !isReady()) {
        throw Exception(kInvalidArgumentException, "Operation::start: the operation is not ready");
    }
    // The checks above can be passed by two threads at once; the exchange lets only one go on. It
    // comes after the readiness check, so a start refused as not ready can be tried again later.
    if (started_.exchange(true)) {
        throw Exception(kInvalidArgumentException, "Operation::start: the operation is executing or finished");
    }
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    // A throwing main must still finish, or its queue would keep the slot for ever.
    detail::invokeGuarded([this] { main(); }, "an operation");
    // Both flags change before either is announced: an observer of "isExecuting" already sees the
    // operation finished and never finds it neither executing nor finished.
    willChangeValueForKey("isExecuting");
    willChangeValueForKey("isFinished");
    executing_.store(false);
    finished_.store(true);
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
}

// Only sets the flag and announces it. A main that is already running is not interrupted and must
// look at isCancelled itself; a repeated call announces nothing.
void Operation::cancel() {
    if (cancelled_.load()) return;
    willChangeValueForKey("isCancelled");
    willChangeValueForKey("isReady");
    cancelled_.store(true);
    didChangeValueForKey("isCancelled");
    didChangeValueForKey("isReady");
}

void Operation::setExecuting(bool executing) {
    willChangeValueForKey("isExecuting");
    executing_.store(executing);
    didChangeValueForKey("isExecuting");
}

void Operation::setFinished(bool finished) {
    willChangeValueForKey("isFinished");
    finished_.store(finished);
    didChangeValueForKey("isFinished");
}

void Operation::addDependency(const Ref<Operation>& op) {
    if (!op) throw Exception(kInvalidArgumentException, "addDependency: nil operation");
    if (op.get() == this)
        throw Exception(kInvalidArgumentException, "addDependency: an operation cannot wait for itself");
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (const auto& d : dependencies_) {
            if (d.op == op) return;
        }
    }
    // Weak, because a strong reference would make a cycle: this operation holds the dependency,
    // whose observer list would hold this operation.
    std::weak_ptr<Operation> weakSelf = std::static_pointer_cast<Operation>(shared_from_this());
    // Registered outside our lock: two operations may add each other's observers at once.
    ObserverToken token = op->addObserver("isFinished", [weakSelf](Operation&, const std::string&) {
        if (auto self = weakSelf.lock()) {
            self->willChangeValueForKey("isReady");
            self->didChangeValueForKey("isReady");
        }
    });
    {
        std::lock_guard<std::mutex> g(mutex_);
        dependencies_.push_back({op, token});
    }
    willChangeValueForKey("isReady");
    didChangeValueForKey("isReady");
}

void Operation::removeDependency(const Ref<Operation>& op) {
    // Lives past the locked block, so the dependency's observer is removed, and perhaps its last
    // reference dropped, with our lock released.
    Dependency removed{};
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it =
            std::find_if(dependencies_.begin(), dependencies_.end(), [&](const Dependency& d) { return d.op == op; });
        if (it == dependencies_.end()) return;
        removed = *it;
        dependencies_.erase(it);
    }
    removed.op->removeObserver(removed.token);
    willChangeValueForKey("isReady");
    didChangeValueForKey("isReady");
}

std::vector<Ref<Operation>> Operation::dependencies() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<Ref<Operation>> out;
    for (const auto& d : dependencies_) out.push_back(d.op);
    return out;
}

void Operation::setQueuePriority(int p) {
    willChangeValueForKey("queuePriority");
    priority_.store(p);
    didChangeValueForKey("queuePriority");
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard<std::mutex> g(mutex_);
    completion_ = std::move(block);
}

std::function<void()> Operation::completionBlock() const {
    std::lock_guard<std::mutex> g(mutex_);
    return completion_;
}

void Operation::waitUntilFinished() {
    // Waits for the "isFinished" announcement, and looks at the state now and then for a subclass
    // that forgot to announce; isFinished() is never read under our lock (a subclass may take its
    // own lock there, and announce while holding it).
    while (!isFinished()) {
        std::unique_lock<std::mutex> lk(mutex_);
        // Catches a finish announced between the isFinished test and taking the lock, whose
        // notification this thread would have missed. The flag is set before the completion block
        // runs, so a waiter can return before that block is done.
        if (finishAnnounced_) return;
        finishedCv_.wait_for(lk, std::chrono::milliseconds(50), [&] { return finishAnnounced_; });
    }
}

std::string Operation::name() const {
    std::lock_guard<std::mutex> g(mutex_);
    return name_;
}

void Operation::setName(std::string name) {
    std::lock_guard<std::mutex> g(mutex_);
    name_ = std::move(name);
}

Operation::ObserverToken Operation::addObserver(const std::string& key, Observer observer) {
    std::lock_guard<std::mutex> g(mutex_);
    ObserverToken t = nextToken_++;
    observers_.push_back({t, key, std::make_shared<Observer>(std::move(observer))});
    return t;
}

Operation::ObserverToken Operation::addObserverOfEveryKey(Observer observer) {
    std::lock_guard<std::mutex> g(mutex_);
    ObserverToken t = nextToken_++;
    observers_.push_back({t, std::string(), std::make_shared<Observer>(std::move(observer)), true});
    return t;
}

// An unknown token is ignored. An announcement that has already gathered the function may still
// call it after this returns.
void Operation::removeObserver(ObserverToken token) {
    std::shared_ptr<Observer> dropped;  // destroyed outside the lock
    std::lock_guard<std::mutex> g(mutex_);
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if (it->token == token) {
            dropped = std::move(it->fn);
            observers_.erase(it);
            return;
        }
    }
}

// Nothing is recorded here: observers get only the key and read the new state from the operation.
void Operation::willChangeValueForKey(const std::string&) {}

void Operation::didChangeValueForKey(const std::string& key) {
    // A key has one or two observers as a rule: they are gathered with no allocation.
    std::array<std::shared_ptr<Observer>, 4> few;
    std::size_t count = 0;
    std::vector<std::shared_ptr<Observer>> more;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (const auto& o : observers_) {
            if (o.key != key && !o.everyKey) continue;
            // With five matching observers, four go into the array and the fifth into the vector;
            // calling the array first keeps the order of registration.
            if (count < few.size()) {
                few[count++] = o.fn;
            } else {
                more.push_back(o.fn);
            }
        }
    }
    for (std::size_t i = 0; i < count; ++i) (*few[i])(*this, key);
    for (auto& fn : more) (*fn)(*this, key);
    // Asks the virtual isFinished, so an "isFinished" announcement made while the operation is
    // still unfinished neither wakes waiters nor uses up the completion block.
    if (key != "isFinished" || !isFinished()) return;
    std::function<void()> completion;
    {
        std::lock_guard<std::mutex> g(mutex_);
        finishAnnounced_ = true;
        finishedCv_.notify_all();
        // A repeated finish announcement finds the flag set and runs nothing. The block is moved
        // out, which also frees whatever it captured once it has run, and it is called after the
        // lock is released.
        if (!completionRan_) {
            completionRan_ = true;
            completion = std::move(completion_);
            completion_ = nullptr;
        }
    }
    if (completion) detail::invokeGuarded(completion, "a completion block");
}

std::string Operation::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<%s: %p>{isFinished = %d, isReady = %d, isCancelled = %d, isExecuting = %d}",
                  className().c_str(), static_cast<const void*>(this), isFinished(), isReady(), isCancelled(),
                  isExecuting());
    return buf;
}

Ref<BlockOperation> BlockOperation::blockOperationWithBlock(std::function<void()> block) {
    auto op = std::make_shared<BlockOperation>();
    op->addExecutionBlock(std::move(block));
    return op;
}

void BlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block) return;
    std::lock_guard<std::mutex> g(blocksMutex_);
    blocks_.push_back(std::move(block));
}

void BlockOperation::main() {
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard<std::mutex> g(blocksMutex_);
        // Takes the whole list so that blocks run unlocked and may call addExecutionBlock; a block
        // added from then on is not part of this run. If one throws, the rest are skipped and the
        // exception leaves main.
        blocks.swap(blocks_);
    }
    for (auto& b : blocks) b();
}

}  // namespace ns
