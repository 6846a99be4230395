// Runs operations on worker threads of the process's pool, at most maxConcurrentOperationCount at a
// time (changeable while running: a smaller width lets running ones finish, a larger one starts more
// at once). Among ready operations the highest queue priority starts first, then the earliest added.
// A suspended queue starts nothing new. The main queue runs its operations one at a time on the main
// run loop (common modes). Methods are virtual so that a queue of requests can refine them; all of
// them may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ns/Operation.h"

namespace ns {

class OperationQueue : public Object {
  public:
    /// The width a queue has until told otherwise: as many as are ready.
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    OperationQueue();
    ~OperationQueue() override;

    static Ref<OperationQueue> mainQueue();
    /// The queue running the calling code's operation; on the main thread, otherwise the main queue.
    static Ref<OperationQueue> currentQueue();

    /// Raises NSInvalidArgumentException for nil, an operation already in a queue, or one that is
    /// executing or finished.
    virtual void addOperation(const Ref<Operation>& op);
    virtual void addOperations(const std::vector<Ref<Operation>>& ops, bool waitUntilFinished);
    virtual void addOperationWithBlock(std::function<void()> block);
    /// The operations not yet finished, in the order added.
    virtual std::vector<Ref<Operation>> operations() const;
    virtual std::size_t operationCount() const;
    virtual void cancelAllOperations();
    virtual void setSuspended(bool suspended);
    virtual bool isSuspended() const;
    /// -1 (the default width) or a count >= 0; other values raise NSInvalidArgumentException.
    virtual void setMaxConcurrentOperationCount(int count);
    virtual int maxConcurrentOperationCount() const;
    /// Blocks until no operation is left (on the main thread for the main queue: spins the main loop).
    virtual void waitUntilAllOperationsAreFinished();
    virtual std::string name() const;
    virtual void setName(std::string name);

    std::string description() const override;

  private:
    struct Entry {
        Ref<Operation> op;
        std::uint64_t seq;
        bool started = false;
        std::vector<Operation::ObserverToken> tokens;
        int priority = 0;  // as filed in pending_
    };
    // Pending operations in the order they start in: higher priority first, then the order added.
    using PendingKey = std::pair<int, std::uint64_t>;  // (-priority, seq)

    void enqueue(const Ref<Operation>& op);
    void schedule();
    void priorityChanged(const Ref<Operation>& op);
    void operationMayHaveFinished(const Ref<Operation>& op);
    void launch(const Ref<Operation>& op);
    int width() const;

    mutable std::mutex mutex_;
    std::condition_variable emptied_;
    std::map<std::uint64_t, Entry> entries_;  // by seq: the order added
    std::unordered_map<const Operation*, std::uint64_t> seqOf_;
    std::set<PendingKey> pending_;
    std::uint64_t seq_ = 0;
    int running_ = 0;
    int max_ = kDefaultMaxConcurrentOperationCount;
    bool suspended_ = false;
    bool onMainLoop_ = false;
    std::string name_;
};

}  // namespace ns
