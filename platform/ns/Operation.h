// A unit of work for an operation queue. The plain kind runs main() inside start() and is finished
// when main returns. A concurrent kind (isConcurrent() true) overrides start(), isExecuting() and
// isFinished() and announces its changes itself (willChangeValueForKey / didChangeValueForKey with
// "isExecuting", "isFinished"); it is finished only when it says so. Observers of a key are called
// synchronously on the announcing thread, with no lock of the operation held. State is read from any
// thread. Queue priorities are plain integers: the named ones, and any other (a HEAD request uses 10).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Object.h"

namespace ns {

class Operation : public Object {
  public:
    enum QueuePriority : int { kVeryLow = -8, kLow = -4, kNormal = 0, kHigh = 4, kVeryHigh = 8 };

    using Observer = std::function<void(Operation&, const std::string& key)>;
    using ObserverToken = std::uint64_t;

    Operation() = default;
    ~Operation() override;

    /// Runs the operation on the calling thread: a cancelled one only finishes; raises
    /// NSInvalidArgumentException when it already ran or runs, or is not ready.
    virtual void start();
    /// The work of a plain operation; does nothing by default.
    virtual void main() {}
    virtual bool isConcurrent() const { return false; }
    bool isAsynchronous() const { return isConcurrent(); }

    /// Ready when every dependency finished, or when cancelled (dependencies no longer matter then).
    virtual bool isReady() const;
    virtual bool isExecuting() const { return executing_.load(); }
    virtual bool isFinished() const { return finished_.load(); }
    virtual bool isCancelled() const { return cancelled_.load(); }
    /// Marks it cancelled and announces "isCancelled" (and "isReady" when that changes).
    virtual void cancel();

    void addDependency(const Ref<Operation>& op);
    void removeDependency(const Ref<Operation>& op);
    std::vector<Ref<Operation>> dependencies() const;

    int queuePriority() const { return priority_.load(); }
    void setQueuePriority(int p);

    /// Runs once, on the thread that announces the finish, after the observers of "isFinished".
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    /// Blocks (real time) until finished. Never from within the operation itself.
    void waitUntilFinished();

    std::string name() const;
    void setName(std::string name);

    /// Change announcements for "isExecuting", "isFinished", "isReady", "isCancelled", "queuePriority".
    ObserverToken addObserver(const std::string& key, Observer observer);
    void removeObserver(ObserverToken token);
    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);

    std::string description() const override;

  protected:
    /// For the plain kind (and subclasses that keep the stock state): set and announce.
    void setExecuting(bool executing);
    void setFinished(bool finished);

  private:
    friend class OperationQueue;
    bool enqueued_ = false;  // guarded by the queues' common lock

    struct Dependency {
        Ref<Operation> op;
        ObserverToken token;
    };
    // The queue's one observer of the keys it follows ("isReady", "queuePriority", "isFinished").
    ObserverToken addObserverOfEveryKey(Observer observer);

    struct ObserverEntry {
        ObserverToken token;
        std::string key;
        std::shared_ptr<Observer> fn;  // shared: an announcement calls it with no copy of the function
        bool everyKey = false;
    };

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> started_{false};
    std::atomic<int> priority_{kNormal};
    mutable std::mutex mutex_;
    std::condition_variable finishedCv_;
    std::vector<Dependency> dependencies_;
    std::vector<ObserverEntry> observers_;
    ObserverToken nextToken_ = 1;
    std::function<void()> completion_;
    bool completionRan_ = false;
    bool finishAnnounced_ = false;
    std::string name_;
};

/// An operation running blocks one after another (addOperationWithBlock makes one).
class BlockOperation : public Operation {
  public:
    static Ref<BlockOperation> blockOperationWithBlock(std::function<void()> block);
    void addExecutionBlock(std::function<void()> block);
    void main() override;

  private:
    std::mutex blocksMutex_;
    std::vector<std::function<void()>> blocks_;
};

}  // namespace ns
