// One run loop per thread, made on first use: it waits for work and runs it on its own thread,
// in a mode. Timers, performs and sources are added for one or more modes; a loop running in a mode
// handles only what was added for that mode (or for the common modes, which stand for every mode in
// the common set: default, tracking, and any added with addCommonMode). See docs/runloop.md for the
// order of work in one turn. Adding, removing, performing, wakeUp and stop are callable from any
// thread; running is only for the loop's own thread. Callbacks never run with a lock of the loop held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ns/Object.h"
#include "platform/ns/Selector.h"

namespace ns {

class Date;
class Thread;
class Timer;
class RunLoopSource;
class FileDescriptorSource;

inline constexpr const char* kDefaultRunLoopMode = "kCFRunLoopDefaultMode";
inline constexpr const char* kRunLoopCommonModes = "kCFRunLoopCommonModes";
inline constexpr const char* kTrackingRunLoopMode = "UITrackingRunLoopMode";

using RunLoopModes = std::vector<std::string>;

/// {kDefaultRunLoopMode} and {kRunLoopCommonModes}, made once (the default arguments below).
const RunLoopModes& defaultModeList();
const RunLoopModes& commonModeList();

/// Who a perform is for, so that it can be cancelled by target (and selector). Made from a
/// reference (the perform is dropped when the target is gone before it runs) or from a raw
/// pointer (identity only).
class PerformTarget {
  public:
    PerformTarget() = default;
    PerformTarget(const void* identity) : id_(identity) {}
    template <class T>
    PerformTarget(const std::shared_ptr<T>& t) : id_(t.get()), weak_(t), tracked_(t != nullptr) {}
    template <class T>
    PerformTarget(const std::weak_ptr<T>& t) : PerformTarget(t.lock()) {
        tracked_ = true;  // already gone: the perform never runs
    }

    const void* identity() const { return id_; }
    /// False only for a referenced target that has gone away.
    bool isAlive() const { return !tracked_ || !weak_.expired(); }

  private:
    const void* id_ = nullptr;
    std::weak_ptr<const void> weak_;
    bool tracked_ = false;
};

class RunLoop final : public Object {
  public:
    enum class RunResult { Finished, Stopped, TimedOut, HandledSource };

    static Ref<RunLoop> current();
    static Ref<RunLoop> main();
    /// Wakes every loop of the process (the manual clock moved).
    static void wakeUpAll();

    /// Adds a mode to the common set: items added for kRunLoopCommonModes then also run in it.
    void addCommonMode(const std::string& mode);
    /// The mode of the innermost run on this loop, or "" when it is not running.
    std::string currentMode() const;

    // Timers. A timer belongs to one loop; adding it to another raises NSInvalidArgumentException.
    void addTimer(const Ref<Timer>& timer, const std::string& mode);
    bool containsTimer(const Ref<Timer>& timer, const std::string& mode) const;

    // Custom sources (and ports, which never fire but keep the loop running).
    void addSource(const Ref<RunLoopSource>& source, const std::string& mode);
    void removeSource(const Ref<RunLoopSource>& source, const std::string& mode);
    bool containsSource(const Ref<RunLoopSource>& source, const std::string& mode) const;

    // File-descriptor sources: their callback runs on this loop's thread when the descriptor is ready.
    void addFileDescriptorSource(const Ref<FileDescriptorSource>& source, const std::string& mode);
    void removeFileDescriptorSource(const Ref<FileDescriptorSource>& source, const std::string& mode);

    /// Queues `fn` to run once on this loop in one of `modes` (FIFO among performs), waking the loop.
    void perform(std::function<void()> fn, const RunLoopModes& modes = defaultModeList(), PerformTarget target = {},
                 Selector selector = {});
    /// Drops queued (not yet running) performs of `target`, and with `selector` only those of it.
    void cancelPerforms(const PerformTarget& target, const std::optional<Selector>& selector = std::nullopt);
    /// Runs `fn` on this loop's thread after `delay` seconds of ns::Clock, through a timer in `modes`.
    void performAfterDelay(std::function<void()> fn, double delay, const RunLoopModes& modes = defaultModeList(),
                           PerformTarget target = {}, Selector selector = {});
    /// Drops delayed performs of `target` (and `selector`) that have not fired yet.
    void cancelDelayedPerforms(const PerformTarget& target, const std::optional<Selector>& selector = std::nullopt);

    /// Runs the loop in `mode` for at most `seconds` of ns::Clock (with the manual clock it waits until
    /// woken by advance()). With returnAfterSourceHandled it returns after the first turn that handled
    /// anything (a timer, a perform, a source). Returns Finished at once when nothing was added for
    /// the mode, Stopped after stop(). Only on the loop's own thread.
    RunResult runMode(const std::string& mode, double seconds, bool returnAfterSourceHandled = true);
    /// runMode:beforeDate: — one source in `mode`, or until the (wall-clock) date; false when the mode
    /// has nothing in it.
    bool runModeBeforeDate(const std::string& mode, const Ref<Date>& limitDate);
    /// Runs in the default mode until stopped or until nothing is left in the mode.
    void run();
    /// Runs in the default mode until the (wall-clock) date passes, stopped, or nothing is left.
    void runUntilDate(const Ref<Date>& limitDate);
    /// Tests: runs in the default mode until `predicate` holds or `timeoutSeconds` of real time pass
    /// (whatever the clock); keeps waiting even with nothing added; a stop() ends it early. Returns
    /// whether the predicate held.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);

    /// Makes the innermost run on this loop return Stopped (the next one, if none is running).
    void stop();
    void wakeUp();
    /// True while this loop's thread waits for work.
    bool isWaiting() const;
    /// True while performs wait in the queue for a turn of this loop, in any mode (any thread may ask).
    bool hasQueuedPerforms() const;

    /// Tests: takes every timer, delayed perform, source, descriptor source and queued perform off this
    /// loop (timers and sources invalidated, performs dropped unrun) and returns a line naming each but
    /// the queued performs and the delayed performs whose target is gone, with the type of its callback
    /// (a lambda's type names the function it was written in).
    std::vector<std::string> clearForTesting();

    std::string description() const override;

    RunLoop();  // use current() / main() / Thread::runLoop()
    ~RunLoop() override;

    struct Impl;

  private:
    friend class Timer;
    friend class RunLoopSource;
    friend class FileDescriptorSource;
    friend class Thread;
    // Taking invalidated items off the loop, in every mode.
    void detach(const Timer* t);
    // A timer of this loop moved or ended a firing: the next turn looks at every timer again.
    void timerChanged();
    void detach(const RunLoopSource* s);
    void detach(const FileDescriptorSource* s);
    void setOwner(const Ref<Thread>& thread);
    // Wakes the loop only when it may be blocking: one that is running callbacks looks at its items
    // again before it blocks, so a change made meanwhile (from its own thread above all) costs no write.
    void wakeIfWaiting();
    std::unique_ptr<Impl> impl_;
};

/// The common helpers of every object, performed on the current thread's loop.
/// performSelector:withObject:afterDelay: (default mode unless `modes` says otherwise).
void performAfterDelay(PerformTarget target, Selector selector, std::function<void()> fn, double delay,
                       const RunLoopModes& modes = defaultModeList());
/// Cancels delayed performs queued from this thread for the target (and selector).
void cancelPreviousPerformRequestsWithTarget(const PerformTarget& target, const Selector& selector);
void cancelPreviousPerformRequestsWithTarget(const PerformTarget& target);

/// Runs `fn` on the main thread in `modes`. With `wait`, returns after it ran; called on the main
/// thread with `wait` it runs inline at once. Every call is one run of fn; calls from one thread run
/// in the order made.
void performOnMainThread(std::function<void()> fn, bool wait, const RunLoopModes& modes = commonModeList());
/// The same for any thread's loop.
void performOnThread(const Ref<Thread>& thread, std::function<void()> fn, bool wait,
                     const RunLoopModes& modes = commonModeList());

}  // namespace ns
