/*
 * Holds a timer's schedule and callback, and hands the callback out when its run loop finds it
 * due. The mutex guards the fire date, the flags, the callback and the link to the loop; callbacks
 * and calls into the loop run with it released, so they may use the timer again without deadlock.
 */
#include "platform/ns/Timer.h"

#include <cmath>
#include <cstdio>

#include "platform/ns/Clock.h"
#include "platform/ns/Guarded.h"
#include "platform/ns/RunLoop.h"

namespace ns {

namespace {
// Keeps a repeating interval above zero, since fireFromLoop divides by it and must always move
// forward.
constexpr double kMinimumInterval = 0.0001;
}

Timer::Timer(double fireDate, double interval, bool repeats, Callback callback)
    : fireDate_(fireDate),
      interval_(repeats ? std::max(interval, kMinimumInterval) : std::max(interval, 0.0)),
      repeats_(repeats),
      callback_(std::move(callback)) {}

Ref<Timer> Timer::timerWithTimeInterval(double interval, bool repeats, Callback callback) {
    return std::make_shared<Timer>(Clock::now() + std::max(interval, 0.0), interval, repeats, std::move(callback));
}

Ref<Timer> Timer::scheduledTimerWithTimeInterval(double interval, bool repeats, Callback callback) {
    auto t = timerWithTimeInterval(interval, repeats, std::move(callback));
    RunLoop::current()->addTimer(t, kDefaultRunLoopMode);
    return t;
}

void Timer::fire() {
    Callback cb;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!valid_) return;
        // Copied so that the callback may invalidate its own timer, which clears callback_,
        // without destroying the function being run.
        cb = callback_;
    }
    if (cb) cb(*this);
    if (!repeats_) invalidate();
}

bool Timer::fireFromLoop(double now) {
    Callback cb;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!valid_ || firing_ || fireDate_ > now) return false;
        firing_ = true;
        if (repeats_) {
            // Missed firings are skipped: the next one is the first whole interval after now.
            double next = fireDate_ + interval_;
            // With fireDate_ 10, interval 2 and now 15, floor(5 / 2) + 1 = 3 intervals give 16.
            // The loop after it covers rounding that still leaves next at or before now.
            if (next <= now) next = fireDate_ + interval_ * (std::floor((now - fireDate_) / interval_) + 1.0);
            while (next <= now) next += interval_;
            // Stored before the callback runs, so a setFireDate call inside the callback wins.
            fireDate_ = next;
        }
        cb = callback_;
    }
    if (cb) detail::invokeGuarded([&] { cb(*this); }, "a timer");
    Ref<RunLoop> loop;
    {
        std::lock_guard<std::mutex> g(mutex_);
        firing_ = false;
        loop = loop_.lock();
    }
    if (loop) loop->timerChanged();
    // A one-shot timer stays valid during its callback and becomes invalid only here.
    if (!repeats_) invalidate();
    return true;
}

void Timer::invalidate() {
    Callback dropped;  // destroyed outside the lock: its captures may own anything
    Ref<RunLoop> loop;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Makes repeated calls harmless: only the first one detaches the timer.
        if (!valid_) return;
        valid_ = false;
        dropped = std::move(callback_);
        callback_ = nullptr;
        loop = loop_.lock();
    }
    if (loop) {
        loop->detach(this);
        loop->wakeIfWaiting();
    }
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> g(mutex_);
    return valid_;
}

double Timer::fireDate() const {
    std::lock_guard<std::mutex> g(mutex_);
    return fireDate_;
}

void Timer::setFireDate(double clockSeconds) {
    Ref<RunLoop> loop;
    {
        std::lock_guard<std::mutex> g(mutex_);
        fireDate_ = clockSeconds;
        loop = loop_.lock();
    }
    if (loop) {
        loop->timerChanged();
        loop->wakeIfWaiting();
    }
}

std::string Timer::description() const {
    char buf[128];
    // Each accessor locks separately, so the printed values may come from different moments.
    std::snprintf(buf, sizeof buf, "<Timer: %p fireDate %.3f interval %.3f%s>", static_cast<const void*>(this),
                  fireDate(), timeInterval(), isValid() ? "" : " invalid");
    return buf;
}

}  // namespace ns
