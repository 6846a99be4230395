// The main loop under a test's manual clock: a turn of it, time moved on in frame steps, a wait.
#pragma once

#include <algorithm>
#include <functional>

#include "platform/ns/RunLoop.h"
#include "platform/ui/Animator.h"

namespace testloop {

/// One turn of the main loop (timers due now, queued performs).
inline void pump() {
    for (int i = 0; i < 3; ++i) ns::RunLoop::main()->runMode(ns::kDefaultRunLoopMode, 0, false);
}

/// Moves time on by `seconds` in frame steps, running what falls due.
inline void advance(double seconds) {
    const double frame = 1.0 / 64;  // a power of two: steps add up exactly
    while (seconds > 1e-9) {
        const double d = std::min(frame, seconds);
        ui::Animator::advance(d);
        pump();
        seconds -= d;
    }
    ui::Animator::tick();
    pump();
}

/// Runs the main loop (without moving the clock) until the condition holds.
inline bool runUntil(const std::function<bool()>& condition, double seconds = 10) {
    return ns::RunLoop::main()->runUntil(condition, seconds);
}

/// Moves the clock on a second at a time, giving other threads (a network thread watching its
/// time-out) a short real moment per step, until the condition holds or `seconds` of clock time have
/// passed; then waits in real time (clock still) up to `grace` for it. On a loaded machine a request
/// may start well into the clock's advance, so the clock goes on until the outcome shows.
inline bool advanceUntil(const std::function<bool()>& condition, int seconds = 90, double grace = 30) {
    for (int i = 0; i < seconds && !condition(); ++i) {
        ui::Animator::advance(1);
        runUntil([] { return false; }, 0.03);
    }
    return runUntil(condition, grace);
}

}  // namespace testloop
