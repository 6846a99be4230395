// A timer on a run loop, in ns::Clock time: fires once, or repeats every interval (firings missed
// while the loop was busy or the manual clock jumped are skipped, not queued). It fires on the
// thread of the loop it was added to, in the modes it was added for. Invalidate from any thread;
// after invalidate() its callback never runs again.
#pragma once

#include <functional>
#include <mutex>

#include "platform/ns/Object.h"

namespace ns {

class RunLoop;

class Timer final : public Object {
  public:
    using Callback = std::function<void(Timer&)>;

    /// A timer not on any loop yet, first firing `interval` seconds from now.
    static Ref<Timer> timerWithTimeInterval(double interval, bool repeats, Callback callback);
    /// The same, added to the current thread's loop in the default mode.
    static Ref<Timer> scheduledTimerWithTimeInterval(double interval, bool repeats, Callback callback);
    /// First firing at `fireDate` (clock seconds).
    Timer(double fireDate, double interval, bool repeats, Callback callback);

    /// Fires now, outside the schedule; a one-shot timer is then invalid.
    void fire();
    void invalidate();
    bool isValid() const;
    /// Next firing, in clock seconds.
    double fireDate() const;
    /// Moves the next firing (and wakes its loop).
    void setFireDate(double clockSeconds);
    double timeInterval() const { return repeats_ ? interval_ : 0.0; }
    bool repeats() const { return repeats_; }

    std::string description() const override;

  private:
    friend class RunLoop;
    // Loop thread: reschedules (or, for a one-shot timer, invalidates after) and calls back. False
    // when it was not due after all.
    bool fireFromLoop(double now);

    mutable std::mutex mutex_;
    double fireDate_;
    const double interval_;
    const bool repeats_;
    bool valid_ = true;
    bool firing_ = false;  // a nested run of the loop must not fire it again
    Callback callback_;
    std::weak_ptr<RunLoop> loop_;
};

}  // namespace ns
