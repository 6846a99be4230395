// Queues of blocks: the main queue (blocks run on the main run loop, common modes, in the order
// submitted), serial queues (one block at a time, in order, on pool workers) and the global
// concurrent queues (every block at once on pool workers). Callable from any thread.
// sync() onto the queue the caller already runs on would wait for itself for ever; here it is
// detected (the main queue from the main thread, a serial queue from one of its own blocks) and the
// block runs inline at once, with a line on stderr.
#pragma once

#include <climits>
#include <functional>
#include <mutex>
#include <string>

#include "platform/ns/Object.h"

namespace dispatch {

inline constexpr long kQueuePriorityHigh = 2;
inline constexpr long kQueuePriorityDefault = 0;
inline constexpr long kQueuePriorityLow = -2;
inline constexpr long kQueuePriorityBackground = INT16_MIN;

class Queue : public ns::Object {
  public:
    enum class Kind { Main, Serial, Concurrent };

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }
    std::string description() const override;

    struct State;
    Queue(Kind kind, std::string label);
    ~Queue() override;

  private:
    friend void async(const ns::Ref<Queue>&, std::function<void()>);
    friend void sync(const ns::Ref<Queue>&, std::function<void()>);
    const Kind kind_;
    const std::string label_;
    std::unique_ptr<State> state_;
};

using QueueRef = ns::Ref<Queue>;

QueueRef mainQueue();
/// The global concurrent queue of a priority (unknown priorities give the default one); flags are
/// accepted and ignored.
QueueRef globalQueue(long priority = kQueuePriorityDefault, unsigned long flags = 0);
/// A new serial queue.
QueueRef queueCreate(std::string label);

void async(const QueueRef& queue, std::function<void()> block);
/// Returns after the block ran. Onto the main queue from another thread it waits for the main run loop.
void sync(const QueueRef& queue, std::function<void()> block);
/// Submits the block to the queue after `seconds` of ns::Clock (on the main queue through a main
/// run-loop timer, so the manual clock drives it).
void after(double seconds, const QueueRef& queue, std::function<void()> block);

using OnceFlag = std::once_flag;
/// Runs fn exactly once per flag, whatever the number of threads calling; the others wait for it.
void once(OnceFlag& flag, const std::function<void()>& fn);

/// The queue whose block the calling code runs in (the main queue on the main thread outside any
/// block), or nil on a thread of our own.
QueueRef currentQueue();
/// Its label, or "" for none.
std::string currentQueueLabel();

}  // namespace dispatch
